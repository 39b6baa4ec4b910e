#pragma once
// SelectorActions: what the VR selector's GUI actions do, whichever GUI
// sent them: "vr_enable" opens the device choice from the desktop and
// otherwise goes back to it; "vr_oculus", "vr_vive" and "vr_anaglyph"
// switch to that device while a device is being chosen or another is in
// use (a headset that is not there leaves the choice open with the
// selector's red message); "vr_tutorial" leaves the menus for the
// SteamVR tutorial; "catalogue" saves a picture of the view (WindowPicture)
// on the desktop and in anaglyph; "split_eye", "fullscreen" and "mute_button" take
// their check box's new state. While a high-quality video is captured
// the device switches are ignored, so that the capture keeps its view.
//
// Ownership: borrows the Core, which must outlive it.
//
// Thread: render thread.
#include <string>

#include "nqframework/nqgui/basicevents.h"

class Core;
class VRSelector;

class SelectorActions {
 public:
  explicit SelectorActions(Core& core) : m_core(core) {}

  // True when the action is one of the selector's (done or ignored).
  bool Run(const NQ::BasicEvents::GUIAction& action);

 private:
  bool RunDeviceSwitch(VRSelector& selector, const std::string& name);
  bool IsCapturingInHighQuality() const;
  void LeaveMenusForTutorial(VRSelector& selector);
  void TakePicture(VRSelector& selector);
  void SetSplitEye(VRSelector& selector, bool split);
  void SetMuted(bool muted);

  Core& m_core;
};
