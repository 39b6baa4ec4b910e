#include "projects/dvidimagefetcher.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <glm/geometric.hpp>

#include "foundation/voxels/renderschemes/palettepng.h"
#include "online/logredaction.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/urltext.h"
#include "online/webservice.h"

namespace {

// The axes the server accepts as perpendicular.
constexpr double kPerpendicularTolerance = 0.0001;

std::string Point(const glm::dvec3& p) {
  char text[128];
  std::snprintf(text, sizeof(text), "%.6f_%.6f_%.6f", p.x, p.y, p.z);
  return text;
}

// What a plane's PNG may take at most: four bytes a pixel (RGBA, stored
// without compression) and a filter byte a row, plus the chunks around them.
uint64_t MaxReplyBytes(int width, int height) {
  constexpr uint64_t kMargin = 64 * 1024;
  return 4 * uint64_t(width) * uint64_t(height) + uint64_t(height) + kMargin;
}

// A slow server gets the idle limit plus the time the plane's grey bytes need
// at this pace, so a reply that drips ends in bounded time.
constexpr uint64_t kMinimumBytesPerSecond = 16 * 1024;

// One request sent and waited for; null when the service is not running.
WebUtils::UrlResponsePtr Send(const std::string& url, int timeoutSeconds, int width, int height) {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(url);
  request.SetMaxReplyBytes(MaxReplyBytes(width, height));
  if (timeoutSeconds > 0) {
    request.SetTimeout(timeoutSeconds);
    const uint64_t greyBytes = uint64_t(width) * uint64_t(height);
    request.SetDeadline(static_cast<int>(timeoutSeconds + greyBytes / kMinimumBytesPerSecond));
  }
  return WebUtils::Service::GetInstance().SendAndWait(request);
}

class DVIDHttpFetcher : public DVIDImageFetcher {
 public:
  explicit DVIDHttpFetcher(DVIDConfig config)
      : m_config(std::move(config)),
        m_source(m_config.dataName + " at node " + m_config.uuid + " of " + WebUtils::RedactUrl(m_config.server)) {}

  bool FetchArbitraryImage(int width, int height, const glm::ivec3& centre, const glm::dvec3& firstAxis,
                           const glm::dvec3& secondAxis, uint8_t* buffer, int zoom, bool,
                           std::string& error) override {
    if (Fetch(width, height, centre, firstAxis, secondAxis, buffer, zoom, error)) return true;
    error = m_source + ": " + error;
    return false;
  }

 private:
  bool Fetch(int width, int height, const glm::ivec3& centre, const glm::dvec3& firstAxis,
             const glm::dvec3& secondAxis, uint8_t* buffer, int zoom, std::string& error) const {
    if (width <= 0 || height <= 0 || buffer == nullptr) {
      error = "empty plane";
      return false;
    }
    if (std::abs(glm::dot(firstAxis, secondAxis)) >= kPerpendicularTolerance) {
      error = "the plane's axes are not perpendicular";
      return false;
    }
    std::string uuid;
    std::string name;
    WebUtils::EscapeUrl(m_config.uuid, uuid);
    WebUtils::EscapeUrl(m_config.dataName, name);
    const glm::dvec3 topLeft = glm::dvec3(centre) - 0.5 * width * firstAxis - 0.5 * height * secondAxis;
    const glm::dvec3 topRight = topLeft + static_cast<double>(width) * firstAxis;
    const glm::dvec3 bottomLeft = topLeft + static_cast<double>(height) * secondAxis;
    const std::string url = m_config.server + "/api/node/" + uuid + "/" + name + "/arb/" + Point(topLeft) + "/" +
                            Point(topRight) + "/" + Point(bottomLeft) + "/" + std::to_string(zoom) + "/png";
    const WebUtils::UrlResponsePtr response = Send(url, m_config.timeoutSeconds, width, height);
    if (response == nullptr) {
      error = "the request service is not running";
      return false;
    }
    error = response->WhyNoReply();
    if (!error.empty()) return false;
    std::string body;
    response->GetString(body);
    PalettePng image;
    if (!DecodePalettePng(body, image) || image.bitDepth != 8) {
      error = "the reply is not an 8-bit PNG picture";
      return false;
    }
    if (image.width != static_cast<uint32_t>(width) || image.height != static_cast<uint32_t>(height)) {
      error = "the reply is " + std::to_string(image.width) + " x " + std::to_string(image.height) + ", not " +
              std::to_string(width) + " x " + std::to_string(height);
      return false;
    }
    // Grey pictures arrive as RGB with equal components: the first is the
    // value.
    for (size_t pixel = 0; pixel < static_cast<size_t>(width) * height; ++pixel)
      buffer[pixel] = image.pixels[pixel * static_cast<size_t>(image.channels)];
    return true;
  }

  DVIDConfig m_config;
  // "<data> at node <uuid> of <server>", the server without credentials.
  std::string m_source;
};

}  // namespace

std::shared_ptr<DVIDImageFetcher> MakeDVIDImageFetcher(const DVIDConfig& config) {
  return std::make_shared<DVIDHttpFetcher>(config);
}
