/*
 * One table ties each menu action to its check box and its stored setting, so a new check box
 * needs one more row and no new branch. An event writes the setting and marks the other hand's
 * menu; that menu's Update finds the mark and reloads its boxes from the stored values. No box
 * state is kept here.
 */
#include "toolchain/components/cameratool/cameratoolmenuhandler.h"

#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/tool.h"

namespace {

struct CameraMenuSetting {
  const char* action;
  const char* checkBox;
  const char* setting;
};

constexpr CameraMenuSetting kCameraMenuSettings[] = {
    {"skip_save_confirmation", "skip_save_confirmation_checkbox", "cameraToolSkipConfirmation"},
    {"high_res_camera_capture", "high_res_camera_capture_checkbox", "highResCameraCapture"},
    {"anaglyph_capture", "anaglyph_capture_checkbox", "cameraToolAnaglyph"}};

}  // namespace

CaptureManager* CameraToolMenuHandler::Capture() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCaptureManager() : nullptr;
}

std::unique_ptr<GUIElement> CameraToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("CameraToolMenu.xml");
  // Must come before RefreshCheckBoxes, which reaches the boxes through GetMenu. SetMenu gets a
  // borrowed pointer; the caller owns the tree.
  SetMenu(root.get());
  if (root) RefreshCheckBoxes();
  return root;
}

// ConfigManager's setters store the settings file and call the host's
// variable-changed callback themselves.
void CameraToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // An action that matches no row stores nothing, yet the other hand is still marked and simply
  // reloads the same values.
  for (const CameraMenuSetting& entry : kCameraMenuSettings)
    if (event.action == entry.action) ConfigManager::SetBoolVariable(entry.setting, event.state);
  MarkOtherHand();
}

void CameraToolMenuHandler::Update(float) {
  CaptureManager* const capture = Capture();
  if (capture == nullptr) return;
  const BoolPair dirty = capture->GetAreMenusDirty();
  if (GetTool()->GetIsRight() ? dirty.first : dirty.second) RefreshCheckBoxes();
}

void CameraToolMenuHandler::RefreshCheckBoxes() {
  for (const CameraMenuSetting& entry : kCameraMenuSettings)
    SetMenuCheckBox(GetMenu(), entry.checkBox, ConfigManager::GetBoolVariable(entry.setting));
  CaptureManager* const capture = Capture();
  if (capture == nullptr) return;
  // The pair is read, changed in one entry and written back whole, so the other hand's pending
  // mark survives. On the right hand, {true, true} becomes {false, true}.
  BoolPair dirty = capture->GetAreMenusDirty();
  (GetTool()->GetIsRight() ? dirty.first : dirty.second) = false;
  capture->SetAreMenusDirty(dirty);
}

void CameraToolMenuHandler::MarkOtherHand() const {
  CaptureManager* const capture = Capture();
  if (capture == nullptr) return;
  BoolPair dirty = capture->GetAreMenusDirty();
  (GetTool()->GetIsRight() ? dirty.second : dirty.first) = true;
  capture->SetAreMenusDirty(dirty);
}
