/*
 * Derives the frame size from the capture settings, finds an unused file name and starts an MP4
 * recording that has no end time of its own. FreePath and StartCapture both handle paths without
 * the extension, so one's result fits the other.
 */
#include "narration/videooutput.h"

#include <limits>
#include <memory>

#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "scene/roommanager.h"

namespace VideoOutput {

namespace {

// The receiver's end time that never comes: the show or narration ends it.
constexpr int32_t kNoEndMs = std::numeric_limits<int32_t>::max();
// The host's progress bar cancels the export with this action.
constexpr int32_t kCancelExportAction = 0;

}  // namespace

glm::ivec2 ConfiguredFrameSize() {
  return KeyFrameManager::VideoCaptureSize(ConfigManager::GetStringVariable("videoCaptureMode"),
                                           ConfigManager::GetIntVariable("videoCaptureResolution"));
}

// With separator "_", and video.mp4 and video_2.mp4 present, the suffix goes from empty to "_2" to
// "_3" and video_3 is returned. Nothing is created or reserved, so a second call gives the same
// name until that file exists.
std::string FreePath(const std::string& base, const std::string& separator) {
  std::string suffix;
  for (int n = 2; NQ::FileSystem::IsFile(base + suffix + ".mp4", NQ::Location::WorkingDir); ++n) {
    suffix = separator + std::to_string(n);
  }
  return base + suffix;
}

bool StartCapture(Core* core, const std::string& path, int32_t sampleRate) {
  KeyFrameManager* keyFrames = core != nullptr ? core->GetKeyFrameManager() : nullptr;
  CaptureManager* capture = core != nullptr ? core->GetCaptureManager() : nullptr;
  if (keyFrames == nullptr || capture == nullptr) return false;
  keyFrames->SetPlayKeyFrameSequence(false);
  if (!capture->StartVideo(
          std::make_shared<KeyFrameCaptureReceiver>(path, ConfiguredFrameSize(), sampleRate, kNoEndMs, core))) {
    return false;
  }
  // The room is optional: without one the capture still runs and the result is true, only no
  // cancel action is set.
  if (RoomManager* room = core->GetRoom()) room->SetProgressBarCancelAction(kCancelExportAction);
  return true;
}

}  // namespace VideoOutput
