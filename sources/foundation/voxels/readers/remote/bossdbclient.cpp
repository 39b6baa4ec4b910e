/*
 * Talks to a BossDB service over HTTP: builds its URLs from escaped names, lists and describes
 * what it holds as JSON, and fetches voxel boxes as Blosc buffers. Every request passes through
 * Send, which blocks the calling thread and sets the token, the reply cap and the deadline. JSON
 * replies are reduced to a value or a cause by FetchJson and GetJsonRequest. Cutouts go through
 * GetRasterFromRequest, which retries failures and, when the service finds a box too large, calls
 * GetRasterChunksFromRequest; that one calls back for each smaller part until the service accepts
 * them.
 */
#include "foundation/voxels/readers/remote/bossdbclient.h"

#include <blosc.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/urltext.h"
#include "online/webservice.h"

namespace {

// The service's answer to a cutout it will not serve in one piece.
constexpr int kBoxTooLarge = 2000;
// Longest part of a server's own message that reaches the log.
constexpr size_t kLoggedMessage = 200;
// What a cutout reply may hold beyond the box's own bytes: Blosc's header,
// or the service's refusal, which is a short JSON document.
constexpr uint64_t kCutoutReplyMargin = 64 * 1024;
// What a listing or a description may take: they hold names and a few
// numbers, so more is a hostile reply and is dropped, not kept in memory.
constexpr uint64_t kJsonReplyBytes = 4 * 1024 * 1024;

// A variable that is held but empty still replaces the fallback.
std::string StringSetting(const char* name, const std::string& fallback) {
  return ConfigManager::HoldsVariable(name) ? ConfigManager::GetStringVariable(name) : fallback;
}

// Negative values from the configuration become 0, so the counts and pauses read here can be used
// without another check.
int CountSetting(const char* name, int fallback) {
  return ConfigManager::HoldsVariable(name) ? std::max(0, ConfigManager::GetIntVariable(name))
                                            : fallback;
}

// The end is exclusive: Range(10, 5) gives "10:15", and a single frame 3 gives "3:4". The sum is
// taken in 64 bits so that a start near the int limit does not overflow.
std::string Range(int first, int count) {
  return std::to_string(first) + ":" + std::to_string(int64_t{first} + count);
}

// Escapes every name or gives "" (logged) when one is refused.
bool EscapeAll(std::initializer_list<const std::string*> names,
               std::vector<std::string>& escaped) {
  // On a refusal `escaped` keeps the names done so far plus an empty one, so callers must drop it
  // and return when this gives false. On success its entries follow the order of `names`, which
  // the URL builders index by position.
  for (const std::string* name : names) {
    escaped.emplace_back();
    if (!EscapeBossDBName(*name, escaped.back())) {
      LOG_WARNING("BossDB names may not be empty, \".\" or \"..\"");
      return false;
    }
  }
  return true;
}

// Why a request had no reply to read when the request service was not
// running.
constexpr const char* kServiceStopped = "the request service is not running";

// The service's own message in a reply (without the credentials it may
// quote), cut short and on one line; "" when it gave none.
std::string ServiceMessage(const WebUtils::UrlResponse& response, const Json::Value& reply) {
  // Scrubbing comes before the cut: a credential cut in half by the length limit could no longer
  // be recognised and its first part would stay in the text.
  std::string message = response.Scrub(BossDBTextMember(reply, "message"));
  if (message.size() > kLoggedMessage) message = message.substr(0, kLoggedMessage) + "...";
  // The cast matters because iscntrl is undefined for negative values, which the bytes of
  // non-ASCII text are where char is signed.
  const auto control = [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; };
  std::replace_if(message.begin(), message.end(), control, ' ');
  return message;
}

// Why `response` is no reply to read, "" when it is one: what stopped the
// transfer, or a status other than success (a redirect that was not
// followed too), then the service's own message when it gave one.
std::string FailureOf(const WebUtils::UrlResponse& response, const Json::Value& reply) {
  // The service's message only ever extends a cause. A reply that carries a "message" but came
  // with a good status is not a failure, and a null `reply` simply adds nothing.
  const std::string cause = response.WhyNoReply();
  const std::string message = cause.empty() ? "" : ServiceMessage(response, reply);
  return message.empty() ? cause : cause + ": " + message;
}

// One request sent and waited for; null when the request service is not
// running. `maxReplyBytes`: the reply's cap.
WebUtils::UrlResponsePtr Send(const BossDBSettings& settings, const std::string& url,
                              bool blosc, uint64_t maxReplyBytes, uint64_t expectedBytes) {
  // A timeout of 0 sets none and leaves the request's own default. `expectedBytes` only lengthens
  // the deadline and `maxReplyBytes` only caps the body, so a caller fetching voxels has to pass
  // both.
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(url);
  request.SetHeader("Authorization", "Token " + settings.token);
  if (blosc) request.SetHeader("Accept", "application/blosc");
  if (settings.timeoutSeconds > 0) request.SetTimeout(settings.timeoutSeconds);
  request.SetMaxReplyBytes(maxReplyBytes);
  request.SetDeadline(settings.DeadlineFor(expectedBytes));
  return WebUtils::Service::GetInstance().SendAndWait(request);
}

// The JSON reply of `url` into `reply`; the cause when there is none.
std::string FetchJson(const BossDBSettings& settings, const std::string& url, Json::Value& reply) {
  // Zero expected bytes give a listing the base deadline with no allowance for its size.
  const WebUtils::UrlResponsePtr response = Send(settings, url, false, kJsonReplyBytes, 0);
  if (response == nullptr) return kServiceStopped;
  // The body is parsed before the status is judged, because an error reply may explain itself in
  // the same JSON form. A body that does not parse leaves `reply` null, which counts as a failure
  // even with a good status.
  reply = response->GetJson();
  const std::string failure = FailureOf(*response, reply);
  if (!failure.empty()) return failure;
  return reply.isNull() ? "the reply is not JSON" : "";
}

// The product is formed in 64 bits from the first factor on: 2048 x 2048 x 1024 voxels of one byte
// are 4294967296 bytes, which 32 bits could not hold.
uint64_t BoxBytes(Raster::DataType type, const glm::ivec3& size) {
  return Raster::GetBytesPerVoxel(type) * static_cast<uint64_t>(size.x) *
         static_cast<uint64_t>(size.y) * static_cast<uint64_t>(size.z);
}

// The voxels of a cutout reply, rows copied into the raster's padded rows;
// an empty Raster with `error` set when the body is not one valid Blosc
// buffer of exactly the box's bytes.
Raster DecodeCutout(const WebUtils::UrlResponse& response, Raster::DataType type,
                    const glm::ivec3& size, std::string& error) {
  const char* data = nullptr;
  size_t length = 0;
  response.GetData(&data, &length);
  const uint64_t rowBytes = Raster::GetBytesPerVoxel(type) * static_cast<uint64_t>(size.x);
  const uint64_t expected = BoxBytes(type, size);
  size_t decoded = 0;
  // The length is tested first, since the validation needs a whole header. It yields the decoded
  // size that the header declares, without decompressing anything.
  if (data == nullptr || length < BLOSC_MIN_HEADER_LENGTH ||
      blosc_cbuffer_validate(data, length, &decoded) < 0) {
    error = "the reply is not a valid Blosc buffer";
    return Raster();
  }
  // This check must come before decompression: the target is sized from the box, not from the
  // reply, and a box of another size would put voxels in the wrong rows.
  if (decoded != expected) {
    error = "the reply holds " + std::to_string(decoded) + " bytes, not the " +
            std::to_string(expected) + " of the box";
    return Raster();
  }
  Raster raster = Raster::ConstructEmpty(type, size);
  if (!raster.Valid()) {
    error = "no memory for the box";
    return Raster();
  }
  // Blosc writes one tight run of rows, while a raster may pad each row to an aligned length. With
  // equal lengths the data is decompressed straight into the raster; otherwise it goes through a
  // temporary buffer as large as the box.
  const bool padded = raster.GetScanLineSizeAligned() != rowBytes;
  std::unique_ptr<uint8_t[]> tight(padded ? new uint8_t[expected] : nullptr);
  uint8_t* target = padded ? tight.get() : raster.GetData();
  // The _ctx form uses no global Blosc state, so it needs no blosc_init and may run on several
  // threads at once. A valid header does not prove the compressed data, hence the check of the
  // byte count returned.
  if (blosc_decompress_ctx(data, target, expected, 1) != static_cast<int>(expected)) {
    error = "the Blosc buffer does not decompress";
    return Raster();
  }
  if (!padded) return raster;
  const int rows = size.y * size.z;
  // Rows run along y first, then z: with size.y 4, row 9 is y 1 of plane z 2. Only `rowBytes` are
  // copied, so the padding is left as it was.
  for (int row = 0; row < rows; ++row) {
    std::memcpy(raster.GetScanLinePtr(row % size.y, row / size.y), tight.get() + row * rowBytes,
                rowBytes);
  }
  return raster;
}

}  // namespace

// Each setting missing from the configuration keeps the default its member has in the class.
// Trailing slashes are taken off the base URL, so it may be configured with or without them.
BossDBSettings BossDBSettings::FromConfig() {
  const BossDBSettings defaults;
  BossDBSettings settings;
  settings.baseUrl = StringSetting("bossDBBaseUrl", defaults.baseUrl);
  while (!settings.baseUrl.empty() && settings.baseUrl.back() == '/') settings.baseUrl.pop_back();
  settings.token = StringSetting("bossDBToken", defaults.token);
  settings.timeoutSeconds = CountSetting("bossDBTimeoutSeconds", defaults.timeoutSeconds);
  settings.deadlineSeconds = CountSetting("bossDBDeadlineSeconds", defaults.deadlineSeconds);
  settings.minimumKiBPerSecond = CountSetting("bossDBMinimumKiBPerSecond", defaults.minimumKiBPerSecond);
  settings.retries = CountSetting("bossDBRetries", defaults.retries);
  settings.retryPauseSeconds = CountSetting("bossDBRetryPauseSeconds", defaults.retryPauseSeconds);
  return settings;
}

// Grows the base deadline by the time the expected bytes take at the slowest accepted rate,
// rounded up to whole seconds. With a base of 30 s and 64 KiB/s, a 1 MiB box gets 30 + 16 = 46 s.
int BossDBSettings::DeadlineFor(uint64_t expectedBytes) const {
  if (deadlineSeconds <= 0) return -1;  // the request service's own
  // A configured rate of 0 counts as 1 KiB/s, which keeps the division below defined.
  const uint64_t rate = static_cast<uint64_t>(std::max(minimumKiBPerSecond, 1)) * 1024;
  const uint64_t seconds = static_cast<uint64_t>(deadlineSeconds) + (expectedBytes + rate - 1) / rate;
  return static_cast<int>(std::min<uint64_t>(seconds, INT32_MAX));
}

std::string VoxelTriple(const glm::ivec3& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// "." and ".." are refused because they are path steps in a URL and would address another resource
// than the one named. `escaped` is emptied first, so no earlier value survives a refusal.
bool EscapeBossDBName(const std::string& name, std::string& escaped) {
  escaped.clear();
  if (name.empty() || name == "." || name == "..") return false;
  return WebUtils::EscapeUrl(name, escaped);
}

std::string BossDBTextMember(const Json::Value& reply, const char* name) {
  // jsoncpp allows lookup by name only on objects and null values, so an array or a plain number
  // has to be turned away first. A missing member reads as null and gives "".
  if (!reply.isObject()) return "";
  const Json::Value& member = reply[name];
  return member.isString() ? member.asString() : "";
}

// `value` is left untouched when the member is missing or no number, so a caller can put a
// fallback in it beforehand, as GetRasterFromRequest does with the HTTP status.
bool BossDBNumberMember(const Json::Value& reply, const char* name, double& value) {
  if (!reply.isObject() || !reply[name].isNumeric()) return false;
  value = reply[name].asDouble();
  return true;
}

BossDBClient::BossDBClient(BossDBSettings settings) : m_settings(std::move(settings)) {}

std::string BossDBClient::CollectionsUrl() const {
  return JoinUrl(m_settings.baseUrl, "collection");
}

// An empty URL is how the builders that take names report a refused one. GetJsonRequest and
// GetRasterFromRequest both test for it and send nothing.
std::string BossDBClient::ExperimentsUrl(const std::string& collection) const {
  std::vector<std::string> names;
  if (!EscapeAll({&collection}, names)) return "";
  return JoinUrl(m_settings.baseUrl, "collection", names[0], "experiment");
}

std::string BossDBClient::ExperimentUrl(const std::string& collection,
                                        const std::string& experiment) const {
  std::vector<std::string> names;
  if (!EscapeAll({&collection, &experiment}, names)) return "";
  return JoinUrl(m_settings.baseUrl, "collection", names[0], "experiment", names[1]);
}

std::string BossDBClient::ChannelUrl(const std::string& collection, const std::string& experiment,
                                     const std::string& channel) const {
  std::vector<std::string> names;
  if (!EscapeAll({&collection, &experiment, &channel}, names)) return "";
  return JoinUrl(m_settings.baseUrl, "collection", names[0], "experiment", names[1], "channel",
                 names[2]);
}

std::string BossDBClient::ChannelListUrl(const std::string& collection,
                                         const std::string& experiment) const {
  const std::string experimentUrl = ExperimentUrl(collection, experiment);
  // "channel/" is appended without a separator, so this relies on ExperimentUrl ending in a slash.
  return experimentUrl.empty() ? "" : experimentUrl + "channel/";
}

std::string BossDBClient::ChannelInfoUrl(const std::string& collection,
                                         const std::string& experiment,
                                         const std::string& channel) const {
  std::vector<std::string> names;
  // When the listing URL is empty a name was refused and logged there, and `channel` is not looked
  // at any more.
  const std::string listUrl = ChannelListUrl(collection, experiment);
  if (listUrl.empty() || !EscapeAll({&channel}, names)) return "";
  return listUrl + names[0];
}

std::string BossDBClient::CoordinateFrameUrl(const std::string& frame) const {
  std::vector<std::string> names;
  if (!EscapeAll({&frame}, names)) return "";
  return JoinUrl(m_settings.baseUrl, "coord", names[0]);
}

// The path order is fixed: names, resolution, then the x, y, z and time ranges. `offset` and
// `size` go out unchanged, as voxels at the channel's resolution, and the time range always spans
// one frame.
std::string BossDBClient::CutoutUrl(const Channel& channel, const glm::ivec3& offset,
                                    const glm::ivec3& size, int frame) const {
  std::vector<std::string> names;
  if (!EscapeAll({&channel.collection, &channel.experiment, &channel.channel}, names)) return "";
  return JoinUrl(m_settings.baseUrl, "cutout", names[0], names[1], names[2],
                 std::to_string(channel.resolution), Range(offset.x, size.x),
                 Range(offset.y, size.y), Range(offset.z, size.z), Range(frame, 1));
}

// Returns null on failure. `failure` may be null and is written only then, so a caller reusing the
// string must clear it itself. The cause starts as the refused name, the one case that sends no
// request, and is overwritten by the result of FetchJson.
Json::Value BossDBClient::GetJsonRequest(const std::string& url, std::string* failure) const {
  // A refused name has been logged already.
  std::string cause = "a BossDB name is empty, \".\" or \"..\"";
  Json::Value reply;
  if (!url.empty()) {
    cause = FetchJson(m_settings, url, reply);
    if (!cause.empty()) LOG_WARNING("BossDB request failed: %s", cause.c_str());
  }
  if (cause.empty()) return reply;
  if (failure != nullptr) *failure = cause;
  return Json::Value();
}

// A failed request, a reply without the array and an empty listing all give an empty list; only
// the log tells the first apart. Entries that are not strings are skipped.
std::vector<std::string> BossDBClient::GetNames(const std::string& url, const char* member) const {
  const Json::Value reply = GetJsonRequest(url);
  std::vector<std::string> names;
  if (!reply.isObject() || !reply[member].isArray()) return names;
  for (const Json::Value& name : reply[member]) {
    if (name.isString()) names.push_back(name.asString());
  }
  return names;
}

std::vector<std::string> BossDBClient::GetCollections() const {
  return GetNames(CollectionsUrl(), "collections");
}

std::vector<std::string> BossDBClient::GetExperiments(const std::string& collection) const {
  return GetNames(ExperimentsUrl(collection), "experiments");
}

std::vector<std::string> BossDBClient::GetChannels(const std::string& collection,
                                                   const std::string& experiment) const {
  // The names come from the experiment's own description, which lists its channels, and not from
  // ChannelListUrl.
  return GetNames(ExperimentUrl(collection, experiment), "channels");
}

// The lookup ignores case, so "UINT16" gives 16. A failed request gives an empty type and, like
// any type not in the table, a depth of 0.
int BossDBClient::GetChannelBitDepth(const std::string& collection, const std::string& experiment,
                                     const std::string& channel) const {
  const Json::Value reply = GetJsonRequest(ChannelUrl(collection, experiment, channel));
  std::string type = BossDBTextMember(reply, "datatype");
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, int> kDepths = {
      {"uint8", 8}, {"uint16", 16}, {"uint32", 32}, {"uint64", 64}};
  const auto known = kDepths.find(type);
  return known == kDepths.end() ? 0 : known->second;
}

// An invalid raster means failure, with the cause in `failure`; on success `failure` is not
// touched. The call blocks through all attempts, their pauses and any splitting.
Raster BossDBClient::GetRasterFromRequest(const Channel& channel, const glm::ivec3& offset,
                                          const glm::ivec3& size, int frame, Raster::DataType type,
                                          std::string& failure) const {
  const std::string url = CutoutUrl(channel, offset, size, frame);
  const std::string box = "The BossDB cutout at " + VoxelTriple(offset) + " of extent " + VoxelTriple(size);
  if (url.empty()) {
    failure = box + " failed: a BossDB name is empty, \".\" or \"..\"";
    return Raster();
  }
  // The loop has no end condition because each pass returns or leads to another attempt. Only
  // failed requests are repeated; a reply that arrived well but does not decode is final.
  for (int attempt = 0;; ++attempt) {
    const WebUtils::UrlResponsePtr response =
        Send(m_settings, url, true, BoxBytes(type, size) + kCutoutReplyMargin, BoxBytes(type, size));
    if (response == nullptr) {
      failure = box + " failed: " + kServiceStopped;
      return Raster();
    }
    // A successful body holds Blosc data, so only a failed one is parsed as JSON.
    const Json::Value reply = response->IsSucceeded() ? Json::Value() : response->GetJson();
    const std::string cause = FailureOf(*response, reply);
    if (cause.empty()) {
      std::string error;
      Raster raster = DecodeCutout(*response, type, size, error);
      if (!raster.Valid()) failure = box + " failed: " + error;
      return raster;
    }
    // The service's own "code" takes precedence over the HTTP status, which stands in when the
    // reply has none.
    double code = static_cast<double>(response->GetStatusCode());
    BossDBNumberMember(reply, "code", code);
    if (code == kBoxTooLarge) {
      // This ends the recursion. A box of one voxel cannot be halved: its only non-empty part
      // would be the same box again, requested without end.
      if (size == glm::ivec3(1)) {
        failure = "BossDB refused the one-voxel cutout at " + VoxelTriple(offset);
        return Raster();
      }
      return GetRasterChunksFromRequest(channel, offset, size, frame, type, failure);
    }
    // `attempt` counts from 0, so 3 retries allow 4 requests in all. Parts of a split box each
    // start their own count.
    if (attempt >= m_settings.retries) {
      failure = box + " failed after " + std::to_string(attempt + 1) + " attempts: " + cause;
      return Raster();
    }
    LOG_WARNING("BossDB request failed: %s; retrying...", cause.c_str());
    std::this_thread::sleep_for(std::chrono::seconds(m_settings.retryPauseSeconds));
  }
}

// Halves the box along each axis and fetches up to eight parts one after another, each of which
// may be split again. The full result is allocated before the first request, so lack of memory
// shows before anything is downloaded.
Raster BossDBClient::GetRasterChunksFromRequest(const Channel& channel,
                                                const glm::ivec3& offset, const glm::ivec3& size,
                                                int frame, Raster::DataType type,
                                                std::string& failure) const {
  Raster result = Raster::ConstructEmpty(type, size);
  if (!result.Valid()) {
    failure = "No memory for the BossDB box at " + VoxelTriple(offset) + " of extent " + VoxelTriple(size);
    return Raster();
  }
  // The division rounds down and the upper part takes the rest. A size of (5, 4, 1) gives half (2,
  // 2, 0): x splits into 2 and 3, y into 2 and 2, and z stays whole, which leaves four parts to
  // fetch.
  const glm::ivec3 half = size / 2;
  for (int part = 0; part < 8; ++part) {
    // x outermost, z innermost; along an axis of extent 1 the lower part is
    // empty and only the upper one is fetched.
    const glm::ivec3 upper((part >> 2) & 1, (part >> 1) & 1, part & 1);
    const glm::ivec3 start = upper * half;
    const glm::ivec3 extent = upper * (size - half) + (glm::ivec3(1) - upper) * half;
    if (extent.x == 0 || extent.y == 0 || extent.z == 0) continue;
    const Raster piece = GetRasterFromRequest(channel, offset + start, extent, frame, type, failure);
    // One failed part fails the whole box, so no raster with a gap of zeros is returned. `failure`
    // already names the part that failed.
    if (!piece.Valid()) return Raster();
    // `start` is relative to this box, while the request above needed the position in the channel,
    // offset + start.
    result.Place(piece, start);
  }
  return result;
}
