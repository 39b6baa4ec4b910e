/*
 * Connects the widgets of one hand's menu to the tool's logic, the current project's ray caster
 * and the stored settings. Control runs two ways: OnEvent carries widget actions to their owner,
 * and the Refresh methods read the state back into the widgets. LoadMenu runs all of them once,
 * after which Update repeats a part of them when this hand's dirty flag is set. Nothing of the ray
 * caster is cached here; it is looked up again through the core on each use, so a change of
 * project is picked up by itself.
 */
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guidoubleslider.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guihistogram.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/raycaster.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kRayCastOnLaunchSetting = "rayCastOnLaunch";

// The format must take one double and then one string, in that order. Text beyond 127 characters
// is cut off by snprintf.
std::string FormatRayCasterText(const char* format, double value, const std::string& units) {
  char text[128];
  std::snprintf(text, sizeof text, format, value, units.c_str());
  return text;
}

// Gives null for a missing menu, a missing child or a child of another type, so callers need a
// single check.
template <typename T>
T* FindRayCasterWidget(GUIElement* root, const char* name) {
  return root != nullptr ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

}  // namespace

std::string RayCasterToolMenuHandler::UnitsText(const BaseProject& project) {
  const std::string unit = project.GetProjectUnit();
  return unit.empty() ? "units" : unit;
}

std::string RayCasterToolMenuHandler::AreaText(float width, float largestSide, const std::string& units) {
  // The unit box runs from -1 to 1, so a side is twice the width, hence the factor 4. A width of
  // 0.05 on a side of 1000 gives 4 x 0.0025 x 1000000 = 10000.00.
  const double area = 4.0 * width * width * largestSide * largestSide;
  return FormatRayCasterText("%.2f %s2", area, units);
}

VoxelProject* RayCasterToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

RayCasterToolLogic* RayCasterToolMenuHandler::Logic() const { return GetTool()->GetComponent<RayCasterToolLogic>(); }

std::unique_ptr<GUIElement> RayCasterToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("RayCasterToolMenu.xml");
  // Must come before the refreshes, which find their widgets through GetMenu. The handler receives
  // a plain pointer, while ownership goes to the caller with the returned root.
  SetMenu(root.get());
  RefreshThresholdSlider();
  RefreshThicknessVolume();
  RefreshHistogram();
  RefreshLockModes();
  RefreshMapModes();
  RefreshCheckboxes();
  RefreshBoxScale();
  RefreshAutoCast();
  return root;
}

void RayCasterToolMenuHandler::Update(float) {
  VoxelProject* const project = CurrentProject();
  RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  if (caster == nullptr) return;
  std::pair<bool, bool> dirty = caster->GetAreMenusDirty();
  // Refers into the local copy of the pair, so clearing it has no effect on the ray caster until
  // the copy is written back. Writing back the whole copy preserves the other hand's flag.
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (mine) {
    mine = false;
    caster->SetAreMenusDirty(dirty);
    RefreshHistogram();
    RefreshThresholdSlider();
    RefreshThicknessVolume();
    RefreshCheckboxes();
  }
  // The setting lies outside the ray caster and raises no dirty flag, so it is read every frame;
  // this is how a change made in the other hand's menu shows up here.
  RefreshAutoCast();
}

void RayCasterToolMenuHandler::MarkOtherMenuDirty(RayCaster& caster) const {
  const bool right = GetTool()->GetIsRight();
  // The right hand writes {false, true} and the left {true, false}; the acting menu makes its own
  // refreshes directly.
  caster.SetAreMenusDirty({!right, right});
}

void RayCasterToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // The first three actions work without a ray caster; the remaining ones are dropped when there
  // is none.
  if (event.action == "select_ray_lock_mode") {
    // The argument is the number of a LockMode value; atoi turns text that is no number into 0,
    // which is kUnlocked.
    if (RayCasterToolLogic* const logic = Logic()) logic->SetLockMode(std::atoi(event.argument.c_str()));
  } else if (event.action == "cast_ray_on_launching") {
    ConfigManager::SetBoolVariable(kRayCastOnLaunchSetting, event.state);
  } else if (event.action == "deleteSavedSites") {
    ConfirmDeleteSites();
  } else {
    VoxelProject* const project = CurrentProject();
    RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
    if (caster != nullptr) HandleProjectAction(event, *project, *caster);
  }
}

// Returns whether the action was one of its own. Both references must be valid, which OnEvent
// ensures by checking the ray caster first, as that can only come from an existing project.
bool RayCasterToolMenuHandler::HandleProjectAction(const NQ::BasicEvents::GUIAction& event, VoxelProject& project,
                                                   RayCaster& caster) {
  if (event.action == "ray_distance_thresholds") {
    // The two handles may arrive in either order: 0.7 and 0.3 are stored as {0.3, 0.7}. The
    // thickness relies on this, being upper minus lower.
    caster.SetRayThresholds({std::min(event.value, event.value2), std::max(event.value, event.value2)});
    RefreshHistogram();
    MarkOtherMenuDirty(caster);
    RefreshThicknessVolume();
  } else if (event.action == "select_ray_map_mode") {
    caster.SetMapMode(std::atoi(event.argument.c_str()));
    MarkOtherMenuDirty(caster);
  } else if (event.action == "export") {
    // Only raises a flag; while it is up, the tool's logic draws no preview box.
    caster.SetExportPending(true);
  } else if (event.action == "show_rays") {
    caster.SetShowRays(event.state);
    MarkOtherMenuDirty(caster);
  } else if (event.action == "skip_preview") {
    caster.SetSkipPreview(event.state);
    MarkOtherMenuDirty(caster);
  } else if (event.action == "boxScale") {
    const glm::vec3 stack = project.GetStackSize();
    // The label takes the slider's value as it comes, while the logic stores it snapped to whole
    // voxels. No dirty flag is set, because the width belongs to this tool's logic and not to the
    // shared ray caster.
    SetLabel("boxScaleValue", AreaText(event.value, std::max({stack.x, stack.y, stack.z}), UnitsText(project)));
    if (RayCasterToolLogic* const logic = Logic()) logic->SetBoxWidth(event.value);
  } else {
    return false;
  }
  return true;
}

void RayCasterToolMenuHandler::ConfirmDeleteSites() const {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const menus = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (menus == nullptr) return;
  menus->ShowPrompt(
      "This will permanently delete the saved sites.", "Delete saved sites?", "Cancel", "Delete", "", [] {},
      [core] {
        VoxelProject* const current = core->GetCurrentProject();
        RayCaster* const caster = current != nullptr ? current->GetRayCaster() : nullptr;
        if (caster == nullptr) return;
        caster->ClearSites();
        caster->RemoveSiteLabels();
      },
      {}, nullptr);
}

void RayCasterToolMenuHandler::SetLabel(const char* name, const std::string& text) const {
  SetMenuLabelText(GetMenu(), name, text);
}

void RayCasterToolMenuHandler::RefreshBoxScale() {
  const VoxelProject* const project = CurrentProject();
  const RayCasterToolLogic* const logic = Logic();
  if (project == nullptr || logic == nullptr) return;
  const glm::vec3 stack = project->GetStackSize();
  // Uses the largest stack side, as the boxScale action does, so both produce the same text for
  // the same width.
  SetLabel("boxScaleValue", AreaText(logic->GetBoxWidth(), std::max({stack.x, stack.y, stack.z}), UnitsText(*project)));
  SetMenuSliderValue(GetMenu(), "boxScaleSlider", logic->GetBoxWidth());
}

void RayCasterToolMenuHandler::RefreshCheckboxes() {
  const VoxelProject* const project = CurrentProject();
  const RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  if (caster == nullptr) return;
  SetMenuCheckBox(GetMenu(), "show_ray_checkbox", caster->GetShowRays());
  SetMenuCheckBox(GetMenu(), "skip_preview_checkbox", caster->GetSkipPreview());
}

void RayCasterToolMenuHandler::RefreshHistogram() {
  const VoxelProject* const project = CurrentProject();
  const RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  auto* const histogram = FindRayCasterWidget<Histogram>(GetMenu(), "IntensityVsDisHistogram");
  if (caster == nullptr || histogram == nullptr) return;
  histogram->SetBins(caster->GetIntensityProfile());
  // Bins and thresholds are set together, so the marked range belongs to the profile on display.
  histogram->SetXThresholds(caster->GetRayThresholds());
}

void RayCasterToolMenuHandler::RefreshLockModes() {
  auto* const radio = FindRayCasterWidget<RadioButton>(GetMenu(), "ray_lock_radio_button");
  const RayCasterToolLogic* const logic = Logic();
  if (radio == nullptr || logic == nullptr) return;
  // The labels stand in the order of the LockMode values 0 to 3, because the position selected
  // here is the mode number and the action sends a number back to SetLockMode.
  radio->Build({2, 2}, logic->GetLockMode(), {"Unlocked", "Axial", "Sagittal", "Coronal"},
               GUILoader::GetInstance().GetColorVariable("AccentSolid"));
}

void RayCasterToolMenuHandler::RefreshMapModes() {
  const VoxelProject* const project = CurrentProject();
  const RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  auto* const radio = FindRayCasterWidget<RadioButton>(GetMenu(), "ray_map_radio_button");
  if (radio == nullptr) return;
  // Unlike the other refreshes, this one also builds its widget without a ray caster, with the
  // first layer selected.
  radio->Build({2, 2}, caster != nullptr ? caster->GetMapMode() : 0, {"Layer 1", "Layer 2", "Layer 3", "None"},
               GUILoader::GetInstance().GetColorVariable("AccentSolid"));
}

void RayCasterToolMenuHandler::RefreshThresholdSlider() {
  const VoxelProject* const project = CurrentProject();
  const RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  auto* const slider = FindRayCasterWidget<DoubleSlider>(GetMenu(), "RayThresholdsSlider");
  if (caster == nullptr || slider == nullptr) return;
  const glm::vec2 thresholds = caster->GetRayThresholds();
  slider->SetLowerValue(thresholds.x);
  slider->SetUpperValue(thresholds.y);
}

void RayCasterToolMenuHandler::RefreshThicknessVolume() {
  const VoxelProject* const project = CurrentProject();
  const RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  if (caster == nullptr) return;
  const glm::vec2 thresholds = caster->GetRayThresholds();
  const glm::vec3 extent = caster->GetBoxSize();
  // The thresholds are fractions of the box's length. With thresholds 0.25 and 0.75 and a box of 2
  // x 8 x 3, the thickness is 0.5 x 8 = 4.00 and the volume 3 x 2 x 4 = 24.00.
  const double thickness = static_cast<double>(thresholds.y - thresholds.x) * extent.y;
  const std::string units = UnitsText(*project);
  SetLabel("ThicknessText", FormatRayCasterText("Thickness: %.2f %s", thickness, units));
  SetLabel("VolumeText", FormatRayCasterText("Volume: %.2f cubic %s", extent.z * extent.x * thickness, units));
}

void RayCasterToolMenuHandler::RefreshAutoCast() {
  SetMenuCheckBox(GetMenu(), "auto_ray_cast_checkbox", ConfigManager::GetBoolVariable(kRayCastOnLaunchSetting));
}
