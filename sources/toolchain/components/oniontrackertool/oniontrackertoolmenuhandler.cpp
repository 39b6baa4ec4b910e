/*
 * Fills the tool's menu from the settings, the logic and the scene, and carries the user's changes
 * back to them. LoadMenu sets the starting values, OnEvent takes each change, and Update refreshes
 * the setting boxes after the other hand changed one. Settings are shared through ConfigManager,
 * while the colour, frame skip and colour-series mode are kept by this hand's own tool.
 */
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"

#include <cmath>
#include <cstdio>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/baseproject.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

// Ties a menu action to the setting it changes and the check box that shows it.
struct OnionSettingAction {
  const char* action;
  const char* setting;
  const char* checkbox;
};

// Both OnEvent and RefreshCheckboxes run through this table, so a further on/off setting needs
// only a row here and its box in the menu file.
constexpr OnionSettingAction kOnionSettingActions[] = {
    {"onion_series_numbers", "showOnionSeriesNumbers", "show_series_numbers_checkbox"},
    {"onion_trails", "showOnionTrails", "onion_trails_checkbox"},
    {"advance_frame", "advanceFrameOnRelease", "advance_frame_checkbox"},
    {"erase_mode", "eraseEntireOnionSeries", "erase_mode_checkbox"}};

}  // namespace

OnionTrackingManager* OnionTrackerToolMenuHandler::MainManager() const {
  const Core* const core = GetTool()->GetCore();
  const BaseProject* const project = core != nullptr ? core->GetProject() : nullptr;
  return project != nullptr ? project->GetOnionTrackingManager() : nullptr;
}

std::unique_ptr<GUIElement> OnionTrackerToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("OnionTrackerToolMenu.xml");
  // Must precede the filling below, since RefreshCheckboxes and ShowFrameSkip find their elements
  // through GetMenu(). The caller receives ownership of the tree. If loading failed, the stored
  // menu becomes null as well.
  SetMenu(root.get());
  if (!root) return root;
  const auto* const logic = GetTool()->GetComponent<OnionTrackerToolLogic>();
  SetMenuCheckBox(GetMenu(), "color_series_checkbox", logic != nullptr && logic->GetColorSeriesMode());
  const auto* const scene = dynamic_cast<const OnionTrackerToolScene*>(GetTool()->GetScene());
  const int skip = scene != nullptr ? scene->GetFrameSkip() : 1;
  if (auto* slider = dynamic_cast<Slider*>(root->FindChild("frame_skip_slider")))
    slider->SetValue(static_cast<float>(skip));
  ShowFrameSkip(skip);
  if (auto* colors = dynamic_cast<RadioButton*>(root->FindChild("onion_color_radio_button")))
    colors->UpdateLabels(glm::ivec2(4, 2), scene != nullptr ? scene->GetColorIndex() : 0, GetColorNames(), GetColors());
  RefreshCheckboxes();
  return root;
}

void OnionTrackerToolMenuHandler::RefreshCheckboxes() const {
  for (const OnionSettingAction& entry : kOnionSettingActions)
    SetMenuCheckBox(GetMenu(), entry.checkbox, ConfigManager::GetBoolVariable(entry.setting));
}

void OnionTrackerToolMenuHandler::Update(float) {
  OnionTrackingManager* const manager = MainManager();
  if (manager == nullptr) return;
  // A local copy of both hands' flags: mine refers into that copy, so clearing it has no effect
  // until the pair is written back. The other hand's entry goes back as it was read.
  std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (!mine) return;
  RefreshCheckboxes();
  mine = false;
  manager->SetAreMenusDirty(dirty);
}

// Setting actions are matched first and end the call; what remains belongs to this hand's logic or
// scene.
void OnionTrackerToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  for (const OnionSettingAction& entry : kOnionSettingActions) {
    if (event.action != entry.action) continue;
    ChangeSetting(entry.setting, event.state);
    return;
  }
  auto* const scene = dynamic_cast<OnionTrackerToolScene*>(GetTool()->GetScene());
  if (event.action == "onion_color_series") {
    if (auto* const logic = GetTool()->GetComponent<OnionTrackerToolLogic>()) logic->SetColorSeriesMode(event.state);
  } else if (event.action == "onion_frame_skip") {
    // The slider gives a float, rounded here to the nearest whole skip, so 2.6 becomes 3. The
    // label shows the rounded number, not the raw one.
    const int skip = static_cast<int>(std::lround(event.value));
    if (scene != nullptr) scene->SetFrameSkip(skip);
    ShowFrameSkip(skip);
  } else if (event.action == "select_onion_color") {
    // A negative result means no usable colour, and the current one is kept.
    const int color = ParseColorArgument(event.argument, kColorCount - 1);
    if (color >= 0 && scene != nullptr) scene->SetColorIndex(color);
  }
}

void OnionTrackerToolMenuHandler::ChangeSetting(const char* name, bool value) const {
  ConfigManager::SetBoolVariable(name, value);
  OnionTrackingManager* const manager = MainManager();
  if (manager == nullptr) return;
  const bool right = GetTool()->GetIsRight();
  // The first entry is the right hand's. A change made with the right hand stores {false, true},
  // so the left menu re-reads its boxes; this hand's box already shows the new value.
  manager->SetAreMenusDirty({!right, right});
}

// Used for the first fill and for each slider change. Does nothing when there is no menu or it
// lacks the label.
void OnionTrackerToolMenuHandler::ShowFrameSkip(int skip) const {
  auto* label = dynamic_cast<Label*>(GetMenu() ? GetMenu()->FindChild("frame_skip_value") : nullptr);
  if (label == nullptr) return;
  char text[32];
  std::snprintf(text, sizeof text, " %d ", skip);
  label->SetText(text);
  label->SetFontIndex(TextEngine::GetInstance().GetFontIndex("Large"));
}
