#include "capture/callbackcapturereceiver.h"

#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "keyframes/keyframemanager.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/voxelproject/voxelproject.h"

CallbackCaptureReceiver::CallbackCaptureReceiver(glm::ivec2 size, bool alphaNeeded, Callback callback)
    : m_size(size), m_alphaNeeded(alphaNeeded), m_callback(std::move(callback)) {
  if (m_callback) return;
  LOG_ERROR("A picture capture was started without a callback: it is dropped");
  m_done = true;
}

void CallbackCaptureReceiver::PushFrame(Raster frame) {
  if (m_done) return;
  // Done first: a callback that installs the next receiver sees this one
  // finished.
  m_done = true;
  m_callback(std::move(frame));
}

// Over a full-resolution frame the key-frame manager keeps the user's
// "Quality" and foveation and puts the quality at its minimum, as in a
// video; the frame after puts them back, so photos in a row keep them.
void CallbackCaptureReceiver::SetProjectsHighRes(Core* core, bool highRes) const {
  if (core == nullptr || !ConfigManager::GetBoolVariable("highResCameraCapture")) return;
  const CaptureManager* capture = core->GetCaptureManager();
  if (capture != nullptr && (capture->GetIsThumbnailCapture() || capture->GetIsSeekThumbnailCapture())) return;
  if (capture != nullptr && capture->GetTimeline().GetIsCapturingPreview()) return;
  KeyFrameManager* keyFrames = core->GetKeyFrameManager();
  // The main project and the attached one, each once whichever is current.
  for (VoxelProject* project : {BaseProject::ToVoxelProject(core->GetProject()), core->GetAttachedProject()}) {
    if (project == nullptr) continue;
    project->GetOctree()->SetForceHighRes(highRes);
    if (keyFrames == nullptr) continue;
    if (highRes) {
      keyFrames->SaveStrideAndFoveation(project);
    } else {
      keyFrames->RecoverStrideAndFoveation(project);
    }
  }
}

void CallbackCaptureReceiver::PreRender(Core* core) { SetProjectsHighRes(core, true); }

void CallbackCaptureReceiver::PostRender(Core* core) { SetProjectsHighRes(core, false); }
