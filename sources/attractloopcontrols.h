#pragma once
// AttractLoopControls: what exhibit mode does through services of the
// scene that this engine does not have yet: the key-frame intro sequence
// and its camera path, the drone camera, the menu, the hands' tools, the
// in-VR display's menu views and foveated rendering. Every call does
// nothing by default, so a station without these services (or before they
// are made) still runs the attract loop; each service overrides its part.
// Render thread only.
class AttractLoopControls {
 public:
  virtual ~AttractLoopControls() = default;

  virtual void SetPlayIntroSequence(bool /*play*/) {}
  // The key-frame camera path from its beginning.
  virtual void RestartCameraPath() {}
  virtual void SetDroneEnabled(bool /*enabled*/) {}
  virtual void CloseMenu() {}
  // The hands' default tools back; nothing when there is no toolchain.
  virtual void RestoreDefaultTools() {}
  // Views 2, 4, 3 and 5 of the in-VR display, so no menu panel stays open.
  virtual void HideMenuViews() {}
  virtual void SetFoveated(bool /*foveated*/) {}
};
