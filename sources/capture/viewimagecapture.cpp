#include "capture/viewimagecapture.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <boost/filesystem/path.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/saveimage.h"
#include "core.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "vqapplication.h"

namespace {

constexpr uint8_t kViewJpegQuality = 95;

bool IsJpegPath(const std::string& path) {
  std::string extension = boost::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".jpg" || extension == ".jpeg";
}

bool WriteViewImage(const Raster& frame, const std::string& path) {
  const std::vector<uint8_t> bytes = IsJpegPath(path) ? Raster2JPEG(frame, kViewJpegQuality) : Raster2PNG(frame);
  if (bytes.empty()) return false;
  try {
    NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
    return file.Valid() && file.Write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const std::exception& error) {
    LOG_ERROR("The view could not be saved as %s: %s", path.c_str(), error.what());
    return false;
  }
}

}  // namespace

ViewImageCapture::ViewImageCapture(vqApplication* application, const std::string& path, int width, int height)
    : m_saved(std::make_shared<bool>(false)) {
  Core* core = application != nullptr ? application->GetCore() : nullptr;
  CaptureManager* capture = core != nullptr ? core->GetCaptureManager() : nullptr;
  if (capture == nullptr) return;
  std::shared_ptr<bool> saved = m_saved;
  capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      glm::ivec2(width, height), false, [saved, path](Raster frame) { *saved = WriteViewImage(frame, path); }));
}
