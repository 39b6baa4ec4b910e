#pragma once
// BossDBClient: the requests of the BossDB REST service (collections hold
// experiments, which hold channels; voxels come as Blosc-compressed
// cutouts), sent through the process-wide request service
// (WebUtils::Service), which must be running.
//
// Every operation blocks its caller until the reply has been handled: the
// completion, on a service worker, only hands the response over and wakes
// the caller (a condition variable), so decoding runs on the caller's
// thread and a worker never waits for another request. Several threads may
// use one client at once; it is a value holding only its settings.
//
// Settings (ConfigManager; a name the settings do not hold is its built-in
// default, so a host that never loads the settings works as well):
// - "bossDBBaseUrl": the API address without a trailing "/", default
//   "https://api.bossdb.io/v1". Peers are verified; plain http goes only to
//   this machine (the request service's rule).
// - "bossDBToken": the access token, sent as "Authorization: Token ...",
//   default "quartz". It is never logged (the request service redacts the
//   header; nothing here writes it).
// - "bossDBTimeoutSeconds": seconds without received bytes before a request
//   is stopped, default 60.
// - "bossDBDeadlineSeconds" and "bossDBMinimumKiBPerSecond": however
//   steadily bytes arrive, a request is stopped once it has taken the
//   deadline (default 60) and the time its expected bytes (a cutout's box)
//   need at the minimum rate (default 16 KiB/s), so a reply that drips
//   fails in bounded time and is retried as any failure.
// - "bossDBRetries": how often a failed cutout is sent again before the read
//   fails, default 5; "bossDBRetryPauseSeconds": the pause before each
//   retry, default 5.
//
// Names of collections, experiments and channels go into the paths
// percent-encoded one segment each ("a/b" is "a%2Fb"); an empty name, "."
// and ".." are refused, since they would change the path.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

namespace Json {
class Value;
}

struct BossDBSettings {
  std::string baseUrl = "https://api.bossdb.io/v1";
  std::string token = "quartz";
  int timeoutSeconds = 60;
  int deadlineSeconds = 60;
  int minimumKiBPerSecond = 16;

  // The whole-transfer limit of a request whose reply holds about
  // `expectedBytes`.
  int DeadlineFor(uint64_t expectedBytes) const;
  int retries = 5;
  int retryPauseSeconds = 5;

  // The settings as ConfigManager holds them, each missing one at its
  // default above.
  static BossDBSettings FromConfig();
};

class BossDBClient {
 public:
  // One channel's voxels as the cutouts name them.
  struct Channel {
    std::string collection;
    std::string experiment;
    std::string channel;
    int resolution = 0;
  };

  explicit BossDBClient(BossDBSettings settings = BossDBSettings::FromConfig());

  // The listings; an empty list (or 0) when the request failed or the reply
  // lacks the member. Bit depth: "datatype" in any case, uint8 8, uint16 16,
  // uint32 32, uint64 64, else 0.
  std::vector<std::string> GetCollections() const;
  std::vector<std::string> GetExperiments(const std::string& collection) const;
  std::vector<std::string> GetChannels(const std::string& collection,
                                       const std::string& experiment) const;
  int GetChannelBitDepth(const std::string& collection, const std::string& experiment,
                         const std::string& channel) const;

  // URLs, each ending with "/" except the channel information URL, which
  // ends with the channel's name. "" (logged) when a name is refused.
  std::string CollectionsUrl() const;
  std::string ExperimentsUrl(const std::string& collection) const;
  std::string ExperimentUrl(const std::string& collection, const std::string& experiment) const;
  std::string ChannelUrl(const std::string& collection, const std::string& experiment,
                         const std::string& channel) const;
  std::string ChannelListUrl(const std::string& collection, const std::string& experiment) const;
  std::string ChannelInfoUrl(const std::string& collection, const std::string& experiment,
                             const std::string& channel) const;
  std::string CoordinateFrameUrl(const std::string& frame) const;
  // The box [offset, offset + size) of `frame`: ".../cutout/C/E/CH/RES/x0:x1/y0:y1/z0:z1/t:t+1/".
  std::string CutoutUrl(const Channel& channel, const glm::ivec3& offset, const glm::ivec3& size,
                        int frame) const;

  // The reply as JSON (at most 4 MiB); null, with the failure logged, when
  // the request failed, was refused or the reply is not JSON. `failure`, when given,
  // then holds the cause: what stopped the transfer, or the status with
  // the service's own message, or "the reply is not JSON".
  Json::Value GetJsonRequest(const std::string& url, std::string* failure = nullptr) const;

  // The box [offset, offset + size) of `frame` as a one-channel raster of
  // `type`. A box the service refuses as too large (code 2000) is fetched as
  // up to eight parts of half extent, each split again when refused; a
  // refused one-voxel box fails. Any other failure is retried after the
  // pause, as often as the settings allow (each retry logged with its
  // cause). A reply that is not a valid Blosc buffer of exactly the box's
  // voxels fails at once. Failure: an empty Raster, never zeros, and in
  // `failure` one line naming the box and the cause, for the caller to
  // report.
  Raster GetRasterFromRequest(const Channel& channel, const glm::ivec3& offset,
                              const glm::ivec3& size, int frame, Raster::DataType type,
                              std::string& failure) const;

  const BossDBSettings& GetSettings() const { return m_settings; }

 private:
  // The refused box as up to eight parts, x outermost, z innermost.
  Raster GetRasterChunksFromRequest(const Channel& channel, const glm::ivec3& offset,
                                    const glm::ivec3& size, int frame, Raster::DataType type,
                                    std::string& failure) const;
  std::vector<std::string> GetNames(const std::string& url, const char* member) const;

  BossDBSettings m_settings;
};

// Members of a reply read without trusting its shape: a reply that is not an
// object, a missing member or one of another type reads as "" or false.
std::string BossDBTextMember(const Json::Value& reply, const char* name);
bool BossDBNumberMember(const Json::Value& reply, const char* name, double& value);

// "(x, y, z)", for messages about boxes.
std::string VoxelTriple(const glm::ivec3& v);

// `name` as one path segment, percent-encoded; false (output empty) for an
// empty name, "." and "..".
bool EscapeBossDBName(const std::string& name, std::string& escaped);
