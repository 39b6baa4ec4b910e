#pragma once
// DVIDImageFetcher: fetches grayscale image planes from a DVID server, the
// one seam between the DVID slice view and the network. The view needs only
// the arbitrary-plane image; how it travels is the implementation's.
//
// MakeDVIDImageFetcher gives the HTTP one: it asks the server's grayscale
// data instance for the plane through the engine's request service
// (WebUtils::Service, which must be running) and decodes the PNG reply:
//   GET <server>/api/node/<uuid>/<data instance>/arb/<tl>/<tr>/<bl>/0/png
// with the corners "x_y_z" (voxels, six decimals) of the plane's top-left,
// top-right and bottom-left pixels. The service speaks https, and plain
// http only to this machine. A reply may take four bytes a pixel plus a
// margin, and the time-out (idle) plus the time the plane's bytes need at
// 16 KiB/s; beyond either it fails.
//
// Thread: Fetch blocks its caller until the reply has been handled; one
// fetcher may serve several threads.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

// Where the grayscale data lives.
struct DVIDConfig {
  std::string server;    // "https://host:port", without a trailing "/"
  std::string uuid;      // the repository node
  std::string dataName;  // the grayscale data instance
  std::string user = "anonymous";
  int timeoutSeconds = 60;
};

class DVIDImageFetcher {
 public:
  virtual ~DVIDImageFetcher() = default;
  // Fills `buffer` with width x height 8-bit values, row after row (x along
  // `firstAxis`, y along `secondAxis`, unit vectors in voxels) of the plane
  // centred on `centre`. The axes must be perpendicular (dot product within
  // 1e-4). False, with the reason in `error` and the buffer untouched or
  // partly written, when the image could not be had. The HTTP fetcher's
  // reason is one line naming the source, "<data> at node <uuid> of
  // <server>" (without credentials), and the cause.
  virtual bool FetchArbitraryImage(int width, int height, const glm::ivec3& centre, const glm::dvec3& firstAxis,
                                   const glm::dvec3& secondAxis, uint8_t* buffer, int zoom, bool centreCut,
                                   std::string& error) = 0;
};

std::shared_ptr<DVIDImageFetcher> MakeDVIDImageFetcher(const DVIDConfig& config);
