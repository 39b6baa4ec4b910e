/*
 * Maps the names of GUI actions to calls on the VR selector and the engine's services. Run offers
 * each name to RunDeviceSwitch first and then to its own chain of names. The result says whether
 * the name was recognised, not whether anything changed: a refused switch or picture still counts
 * as handled.
 */
#include "vrselector/selectoractions.h"

#include <string>

#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqvr/vrbackend.h"
#include "toolchain/components/cameratool/cameratoollogic.h"
#include "vrselector/vrselector.h"
#include "vrselector/windowpicture.h"

namespace {

struct SelectorDeviceAction {
  const char* name;
  VRSelector::State state;
};

// The device buttons, each refused in the desktop state and in its own.
constexpr SelectorDeviceAction kSelectorDeviceActions[] = {
    {"vr_oculus", VRSelector::Oculus}, {"vr_vive", VRSelector::Vive}, {"vr_anaglyph", VRSelector::Anaglyph}};

constexpr float kSavingImageSeconds = 2.0f;

}  // namespace

// Without a selector nothing is handled, not even muting, which does not use it.
bool SelectorActions::Run(const NQ::BasicEvents::GUIAction& action) {
  VRSelector* selector = m_core.GetVRSelector();
  if (selector == nullptr) return false;
  const std::string& name = action.action;
  if (RunDeviceSwitch(*selector, name)) return true;
  if (name == "vr_tutorial") {
    LeaveMenusForTutorial(*selector);
  } else if (name == "catalogue") {
    TakePicture(*selector);
  } else if (name == "split_eye") {
    SetSplitEye(*selector, action.state);
  } else if (name == "fullscreen") {
    selector->SetFullscreen(action.state);
  } else if (name == "mute_button") {
    SetMuted(action.state);
  } else {
    return false;
  }
  return true;
}

bool SelectorActions::RunDeviceSwitch(VRSelector& selector, const std::string& name) {
  const VRSelector::State state = selector.GetCurrentState();
  // This button is a toggle: the desktop leads to device selection, and any other state, device
  // selection included, leads back to the desktop.
  if (name == "vr_enable") {
    // The press is swallowed during such a capture, as the display must not change under it;
    // returning true still marks the name as known.
    if (!IsCapturingInHighQuality()) {
      selector.TrySetState(state == VRSelector::Desktop ? VRSelector::SelectDevice : VRSelector::Desktop);
    }
    return true;
  }
  for (const SelectorDeviceAction& device : kSelectorDeviceActions) {
    if (name != device.name) continue;
    // For example, "vr_vive" switches from Oculus or from device selection, but does nothing on
    // the desktop or when Vive is already current.
    if (!IsCapturingInHighQuality() && state != VRSelector::Desktop && state != device.state) {
      selector.TrySetState(device.state);
    }
    return true;
  }
  return false;
}

// A running capture blocks switches only together with the high data quality setting; either one
// alone does not.
bool SelectorActions::IsCapturingInHighQuality() const {
  const KeyFrameManager* keyFrames = m_core.GetKeyFrameManager();
  return keyFrames != nullptr && keyFrames->GetIsCapturing() && ConfigManager::GetBoolVariable("useHighDataQuality");
}

// Only SteamVR has a tutorial; the menus close down to their base so
// that nothing covers it.
void SelectorActions::LeaveMenusForTutorial(VRSelector& selector) {
  if (selector.GetCurrentState() != VRSelector::Vive) {
    selector.ShowMessage("No tutorial available", true, 0.0f);
    return;
  }
  selector.ShowMessage("", false, 0.0f);
  // The base state is tested before each pop, so the base itself is never popped.
  MenuStateMachine* menus = m_core.GetMenuStateMachine();
  while (menus != nullptr && !menus->IsBaseState()) menus->PopState();
}

// In a headset the picture is the VR camera tool's: the desktop view is
// only the mirror of an eye.
void SelectorActions::TakePicture(VRSelector& selector) {
  // The order matters: Take comes last because it starts the picture, so it must not run in a
  // headset or during a video. Its failure is reported as a width out of range, with the limits
  // read from CameraToolLogic so that the message follows them.
  const CaptureManager* capture = m_core.GetCaptureManager();
  if (selector.ShouldUseVirtualDisplay()) {
    selector.ShowMessage("Use VR camera tool", true, 0.0f);
  } else if (capture != nullptr && capture->IsVideoUnderWay()) {
    selector.ShowMessage("No image while a video is recorded", true, 0.0f);
  } else if (WindowPicture::Take(m_core)) {
    selector.ShowMessage("Saving image...", false, kSavingImageSeconds);
  } else {
    selector.ShowMessage("No image: the picture width setting must be " +
                             std::to_string(CameraToolLogic::kMinPhotoWidth) + " to " +
                             std::to_string(CameraToolLogic::kMaxPhotoWidth) + " pixels",
                         true, 0.0f);
  }
}

// The setting saves itself and tells the settings' listener.
void SelectorActions::SetSplitEye(VRSelector& selector, bool split) {
  // The backend is told directly when there is one; the setting is stored either way, so the
  // choice is kept without a backend too.
  if (const std::shared_ptr<NQ::VRBackend> vr = selector.GetVR()) vr->SetSplitEyeDisplay(split);
  ConfigManager::SetBoolVariable("splitEyeDisplay", split);
}

// Without a multiplayer client this does nothing, and the mute state is not remembered for a later
// one.
void SelectorActions::SetMuted(bool muted) {
  if (MultiplayerClient* client = m_core.GetMultiplayerClient()) client->SetIsMuted(muted);
}
