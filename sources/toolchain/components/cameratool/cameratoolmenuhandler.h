#pragma once
// CameraToolMenuHandler: the camera tool's menu, "CameraToolMenu.xml": three
// check boxes for the settings "cameraToolSkipConfirmation",
// "highResCameraCapture" and "cameraToolAnaglyph", stored at once.
//
// The two hands' menus keep in step through the capture manager's pair of
// refresh flags: an event on one hand's menu marks the other hand's entry
// (a tool on the left hand writes the first entry and reads the second, a
// tool on the right hand the reverse), and each menu refreshes its check
// boxes when its own entry is set and then clears only that entry.
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class CaptureManager;

class CameraToolMenuHandler : public ToolMenuHandler {
 public:
  explicit CameraToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  void Update(float seconds) override;

 private:
  CaptureManager* Capture() const;
  void RefreshCheckBoxes();
  void MarkOtherHand() const;
};
