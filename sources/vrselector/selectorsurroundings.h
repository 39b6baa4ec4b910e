#pragma once
// SelectorSurroundings: what the engine around the VR selector does as the
// selector switches. The Core's (CoreSelectorSurroundings) reaches the
// audio devices, the menus, the camera, the studio camera and the opened
// projects; a selector without one switches its back ends only.
//
// Thread: render thread, called from within VRSelector::TrySetState.
#include "vrselector/vrselector.h"

class SelectorSurroundings {
 public:
  virtual ~SelectorSurroundings() = default;
  // Before every switch: the audio devices the settings name.
  virtual void BeforeSwitch() = 0;
  // A desktop back end (the plain one or anaglyph) took the last one's
  // place: an open menu closes and the view goes back to its start.
  virtual void OnDesktopBackEnd() = 0;
  // A headset is about to start: an open menu leaves the window.
  virtual void BeforeHeadsetStart() = 0;
  // The plain desktop view: the studio camera stops and the projects'
  // foveation follows the setting.
  virtual void OnDesktopEntered() = 0;
  // A headset of `state` started: the selection of projects and the intro
  // flight stop, and foveation set to "Auto" comes on.
  virtual void OnHeadsetEntered(VRSelector::State state) = 0;
};
