#pragma once
// AttractLoopControls: what exhibit mode does to the scene: the key-frame
// intro sequence and its camera path, the drone camera, the menu, the
// hands' tools, the in-VR display's menu views and foveated rendering.
// Every call does nothing by default, so a station without these services
// (a Core without the application, or before the application has made
// them) still runs the attract loop; the application installs the
// controls that reach them all (ToolchainAttractControls), and the
// key-frame timeline and the drone camera serve their own parts.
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
