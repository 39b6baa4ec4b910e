/*
 * Saves one drawn frame by leaving a callback with the capture manager. The constructor first
 * rejects names and sizes that cannot work, then installs the receiver; the callback later checks
 * the frame, encodes it by the path's extension and writes it. Both sides report through one
 * shared Result, in which an empty failure after the callback means the file was saved.
 */
#include "capture/viewimagecapture.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/saveimage.h"
#include "core.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "vqapplication.h"

namespace {

constexpr uint8_t kViewJpegQuality = 95;

// The dot is part of the result: "Shot.JPG" gives ".jpg", and a name without an extension gives
// "".
std::string LowerCaseExtension(const std::string& path) {
  std::string extension = boost::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool IsJpegPath(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  return extension == ".jpg" || extension == ".jpeg";
}

// PNG bytes under ".tif" or ".bmp" would belie the file to every program
// that goes by its name.
std::string NameProblem(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  // A name without an extension is accepted, and WriteViewImage then writes PNG under it.
  if (extension.empty() || extension == ".png" || IsJpegPath(path)) return std::string();
  return "the picture is written as PNG or JPEG: name the file .png, .jpg or .jpeg, not " + path;
}

// "" once the picture is written, else the cause.
std::string WriteViewImage(const Raster& frame, const std::string& path) {
  const std::vector<uint8_t> bytes = IsJpegPath(path) ? Raster2JPEG(frame, kViewJpegQuality) : Raster2PNG(frame);
  if (bytes.empty()) return "the picture could not be encoded";
  if (CountingExchange::WriteTextFile(path, std::string(bytes.begin(), bytes.end()))) return std::string();
  return NQ::Storage::LastFailureText();
}

// "" when `frame` holds the whole view, else what it lacks.
std::string FrameProblem(const vqApplication& application, const Raster& frame, int width, int height) {
  // Validity comes first: without a render target there is no picture, whatever the volumes
  // report.
  if (!frame.Valid()) {
    return "the GL could not make the picture's render target of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels";
  }
  return application.GetUndrawnVolumeReason();
}

}  // namespace

ViewImageCapture::ViewImageCapture(vqApplication* application, const std::string& path, int width, int height)
    : m_result(std::make_shared<Result>()) {
  Core* core = application != nullptr ? application->GetCore() : nullptr;
  CaptureManager* capture = core != nullptr ? core->GetCaptureManager() : nullptr;
  if (capture == nullptr) return;
  // Said before any frame: the draw would make nothing of that size or
  // name.
  m_result->failure = NameProblem(path);
  if (m_result->failure.empty()) m_result->failure = OffScreenSizeProblem(width, height);
  if (!m_result->failure.empty()) return;
  // The callback captures this pointer and not the object, so it can still store its result after
  // the ViewImageCapture is gone. The application is captured as a bare pointer and must still
  // exist when the frame is drawn.
  std::shared_ptr<Result> result = m_result;
  const bool installed = capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      glm::ivec2(width, height), false, [result, path, application, width, height](Raster frame) {
        result->failure = FrameProblem(*application, frame, width, height);
        // Written only when the frame is whole, so the first cause found is the one kept.
        if (result->failure.empty()) result->failure = WriteViewImage(frame, path);
        result->saved = result->failure.empty();
      }));
  if (!installed) m_result->failure = "a video is being recorded: no picture of the view is taken until it ends";
}
