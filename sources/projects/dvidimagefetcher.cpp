#include "projects/dvidimagefetcher.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <glm/geometric.hpp>

#include "foundation/voxels/renderschemes/palettepng.h"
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

// One request sent and waited for; null when the service is not running.
WebUtils::UrlResponsePtr Send(const std::string& url, int timeoutSeconds) {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(url);
  if (timeoutSeconds > 0) request.SetTimeout(timeoutSeconds);
  return WebUtils::Service::GetInstance().SendAndWait(request);
}

class DVIDHttpFetcher : public DVIDImageFetcher {
 public:
  explicit DVIDHttpFetcher(DVIDConfig config) : m_config(std::move(config)) {}

  bool FetchArbitraryImage(int width, int height, const glm::ivec3& centre, const glm::dvec3& firstAxis,
                           const glm::dvec3& secondAxis, uint8_t* buffer, int zoom, bool,
                           std::string& error) override {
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
    const WebUtils::UrlResponsePtr response = Send(url, m_config.timeoutSeconds);
    if (response == nullptr) {
      error = "the request service is not running";
      return false;
    }
    if (!response->IsSucceeded() || response->GetStatusCode() != 200) {
      error = "the server answered " + std::to_string(response->GetStatusCode());
      return false;
    }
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

 private:
  DVIDConfig m_config;
};

}  // namespace

std::shared_ptr<DVIDImageFetcher> MakeDVIDImageFetcher(const DVIDConfig& config) {
  return std::make_shared<DVIDHttpFetcher>(config);
}
