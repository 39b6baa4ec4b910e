/*
 * Builds the counting tool's wrist menu, turns its GUI actions into changes of settings and
 * project state, and copies that state back into the widgets. An action passes through tab
 * switching first, then the actions common to all tabs, then the handler of the open tab. Settings
 * live in ConfigManager, point display and proofreading state in the current project's
 * CountingPointManager, and strides in its CountProofreader, so the handler itself remembers
 * little more than the open tab. The right-hand and left-hand menus stay in step through a pair of
 * dirty flags in the manager: a change marks the other hand's menu, whose next Update refreshes
 * the open tab. The widget helpers search the menu registered by SetMenu, so LoadMenu registers it
 * before it fills anything in.
 */
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/roimanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/tool.h"

namespace {

// One tab of the menu. `button` is both the name of the tab's element and the action it sends,
// which HandleTab compares; `content` is the panel shown while the tab is open. `plain` and
// `selected` are the two texts that `label` switches between.
struct CountingTabNames {
  const char* button;
  const char* content;
  const char* label;
  const char* plain;
  const char* selected;
};

// Indexed directly by the tab constants and m_currentTab, so the rows must stay in the order of
// those constants.
constexpr CountingTabNames kCountingTabs[CountingToolMenuHandler::kTabCount] = {
    {"manualTab", "manualTabContent", "ManualLabel", "Manual", "<b>Manual</b>"},
    {"automatedTab", "automatedTabContent", "AutomatedLabel", "Automated", "<b>Automated</b>"},
    {"proofreadTab", "proofreadTabContent", "ProofreadLabel", "Proofread", "<b>Proofread</b>"}};

// LoadMenu clamps the channel count to 1..4 before it takes labels from here; raising that limit
// needs more entries.
constexpr const char* kCountingChannelLabels[] = {"Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
// Colour indices 0 to 6 are accepted from the menu.
constexpr int kCountingColorCount = 7;
// The value of CountingPointManager::GetState() that counts as a running proofreading session.
constexpr int kCountingProofreadingState = 1;

// A plain decimal conversion: 0 for text that is not a number.
int CountingArgumentNumber(const std::string& argument) { return std::atoi(argument.c_str()); }

// `format` must consume exactly one double. Text beyond 63 characters is cut off; "%0.2f" with
// 66.666 gives "66.67".
std::string FormatCountingNumber(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

std::string CountingRegionText(int current, int total) {
  char text[64];
  std::snprintf(text, sizeof(text), "%d of %d regions", current, total);
  return text;
}

// The length of the x-y diagonal of one voxel, in project units.
float KernelVoxelLength(const VoxelProject* project) {
  // A length of 1 keeps the division in RefreshAutomated valid when there is no project.
  if (project == nullptr) return 1.0f;
  const glm::vec3 size = project->GetProjectFile().GetVoxelSize();
  // For a voxel of 0.3 by 0.4 this is 0.5; the z size plays no part.
  return std::sqrt(size.x * size.x + size.y * size.y);
}

// The coverage of a stride; 100 for a stride the proofreader has no entry
// for (it throws for those).
float CountingCoverage(const CountProofreader& proofreader, int stride) {
  try {
    return proofreader.GetPercentOfVolumeForInterval(stride);
  } catch (const std::out_of_range&) {
    // Turning the exception into full coverage lets the menu still show a number while it
    // refreshes.
    return 100.0f;
  }
}

// N: the number of region groups the stride slider chooses among.
int CountingRegionGroups(int maxStride) { return maxStride < 2 ? 1 : maxStride + 1; }

}  // namespace

VoxelProject* CountingToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// Null when the tool has no scene or one of another type, so callers check the result.
CountingToolScene* CountingToolMenuHandler::CountingScene() const {
  return dynamic_cast<CountingToolScene*>(GetTool()->GetScene());
}

// The colour index handed to the manager before an automatic count or a proofreading session
// starts. Eraser mode has no colour to pass on, so it falls back to 0, as does a missing scene.
int CountingToolMenuHandler::AutoCountColor() const {
  const CountingToolScene* const scene = CountingScene();
  return scene == nullptr || scene->IsEraser() ? 0 : scene->GetColor();
}

// The caller owns the returned tree while the handler keeps only a raw pointer to it through
// SetMenu. The open tab is kept from before, so a reloaded menu comes back on the same tab.
std::unique_ptr<GUIElement> CountingToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("CountingToolMenu.xml");
  SetMenu(root.get());
  // SetMenu has already received null here, so later helper calls find no widgets and do nothing.
  if (!root) return root;
  const VoxelProject* const project = CurrentProject();
  if (auto* colors = dynamic_cast<RadioButton*>(root->FindChild("count_color_radio_button"))) {
    const CountingToolScene* const scene = CountingScene();
    colors->UpdateLabels(glm::ivec2(4, 2), scene != nullptr ? scene->GetColor() : 0, GetColorNames(), GetColors());
  }
  // A project with 6 channels gets 4 buttons; one reporting 0, or no project at all, gets 1.
  const int channels = project != nullptr ? std::clamp(project->GetChannelCount(), 1, 4) : 1;
  if (auto* channel = dynamic_cast<RadioButton*>(root->FindChild("auto_channel_radio_button"))) {
    // The stored channel may come from a project with more channels: with 2 channels and a stored
    // 3, button 1 is selected.
    channel->Build(glm::ivec2(1, channels), std::min(channels - 1, ConfigManager::GetIntVariable("autoCountChn")),
                   std::vector<std::string>(kCountingChannelLabels, kCountingChannelLabels + channels),
                   glm::vec4(-1.0f));
  }
  // Button 0 is "Low" and button 1 "High", so the index is the reverse of the low-resolution flag.
  if (auto* resolution = dynamic_cast<RadioButton*>(root->FindChild("auto_res_radio_button"))) {
    resolution->Build(glm::ivec2(1, 2), ConfigManager::GetBoolVariable("autoCountUseLowRes") ? 0 : 1, {"Low", "High"},
                      glm::vec4(-1.0f));
  }
  SetChecked("auto_count_vr_option", ConfigManager::GetBoolVariable("autoCountVROff"));
  SetChecked("show_last_result_option", ConfigManager::GetBoolVariable("showLastCountResult"));
  SetChecked("region_overlap_option", ConfigManager::GetBoolVariable("showProofRegionOvelap"));
  // Hides all the panels and sets the plain labels first; the open tab's label and, through
  // RefreshMenu, its panel are then switched on again.
  ResetTabs();
  SetLabel(kCountingTabs[m_currentTab].label, kCountingTabs[m_currentTab].selected);
  RefreshMenu();
  // RefreshMenu fills these checkboxes only on the manual tab, so they are set here for a menu
  // that loads on another one.
  ShowDisplayFlags();
  return root;
}

// The tab colours are set on every call, even without a project, and replace the faint background
// left by ResetTabs. The rest runs only when this hand's menu has been marked dirty.
void CountingToolMenuHandler::Update(float) {
  for (int tab = 0; tab < kTabCount; ++tab)
    ColorElement(kCountingTabs[tab].button, tab == m_currentTab ? "Background" : "Transparent");
  VoxelProject* const project = CurrentProject();
  CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
  if (manager == nullptr) return;
  // The first flag belongs to the right hand's menu, the second to the left's. `mine` refers into
  // this local copy, so clearing it takes effect only through SetAreMenusDirty below; the other
  // hand's flag is written back as it was read.
  std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
  const bool right = GetTool()->GetIsRight();
  bool& mine = right ? dirty.first : dirty.second;
  if (!mine) return;
  RefreshMenu();
  mine = false;
  manager->SetAreMenusDirty(dirty);
}

// Tabs come first because they must work without a project. The handlers after that dereference
// the project's manager without checking it, so the test here is their precondition.
void CountingToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (HandleTab(event.action)) return;
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetCountingPointManager() == nullptr) return;
  if (HandleShared(event, *project)) return;
  switch (m_currentTab) {
    case kManualTab:
      HandleManual(event, *project);
      break;
    case kAutomatedTab:
      HandleAutomated(event, *project);
      break;
    default:
      HandleProofread(event, *project);
      break;
  }
}

// Returns true when the action named a tab. ResetTabs must run before the selected label is set,
// since it puts the plain text back on all of them; RefreshMenu must follow the change of
// m_currentTab, since it shows the panel of that tab.
bool CountingToolMenuHandler::HandleTab(const std::string& action) {
  for (int tab = 0; tab < kTabCount; ++tab) {
    if (action != kCountingTabs[tab].button) continue;
    ResetTabs();
    SetLabel(kCountingTabs[tab].label, kCountingTabs[tab].selected);
    m_currentTab = tab;
    RefreshMenu();
    return true;
  }
  return false;
}

// Returns true when the action is consumed, which includes a colour that was rejected, so it does
// not go on to the tab's handler.
bool CountingToolMenuHandler::HandleShared(const NQ::BasicEvents::GUIAction& event, VoxelProject& project) {
  CountingPointManager& manager = *project.GetCountingPointManager();
  if (event.action == "select_count_color") {
    int color = -1;
    const char* const end = event.argument.data() + event.argument.size();
    const auto [last, error] = std::from_chars(event.argument.data(), end, color);
    // The whole argument must be a decimal number from 0 to 6: "3" is taken, while "", "3a", "-1"
    // and "7" leave the colour as it was.
    const bool decimal = error == std::errc() && last == end && color >= 0 && color < kCountingColorCount;
    if (decimal && CountingScene() != nullptr) CountingScene()->SetColor(color);
    return true;
  }
  if (event.action == "wrist_selection_action") {
    // Both flags are set, so this menu refreshes too at its next Update.
    manager.SetAreMenusDirty({true, true});
    return true;
  }
  if (event.action == "show_last_result") {
    ConfigManager::SetBoolVariable("showLastCountResult", event.state);
    // Switching the option off also stops the last result being drawn; switching it on only stores
    // the setting here.
    if (!event.state) manager.SetDrawLastTempPoints(false);
    MarkOtherMenuDirty(manager);
    return true;
  }
  return false;
}

bool CountingToolMenuHandler::HandleManual(const NQ::BasicEvents::GUIAction& event, VoxelProject& project) {
  CountingPointManager& manager = *project.GetCountingPointManager();
  // Keeps this hand's flag as it is and sets the other hand's: from the right-hand menu, (false,
  // false) becomes (false, true). The pair travels with the new value into the manager's setters,
  // so these actions need no separate MarkOtherMenuDirty call.
  const std::pair<bool, bool> other = GetTool()->GetIsRight() ? std::pair{manager.GetAreMenusDirty().first, true}
                                                               : std::pair{true, manager.GetAreMenusDirty().second};
  if (event.action == "show_counting_points") {
    manager.SetShowCount(event.state, other);
  } else if (event.action == "show_outsideROI") {
    manager.SetShowOutsideROI(event.state, other);
  } else if (event.action == "show_outsideCutplanes") {
    manager.SetShowOutsideCutplanes(event.state, other);
  } else if (event.action == "create_roi_with_points") {
    CreateRoiWithPoints(project);
  } else {
    return false;
  }
  return true;
}

// Locks an ROI and has the manager build its mask from the counting points. A selected ROI is
// reused only if it is shown, locked and has an ID of 1 or more; otherwise ROI 0 is given a box
// and used instead.
void CountingToolMenuHandler::CreateRoiWithPoints(VoxelProject& project) const {
  ROIManager* const roi = project.GetROIManager();
  if (roi == nullptr) return;
  const bool keepSelected = roi->GetShowRoi() && roi->GetLocked() && roi->GetSelectedRoiID() >= 1;
  if (!keepSelected) {
    // Read before ROI 0 is selected, so the box is that of the ROI current until now. If the ROI
    // is hidden, the bounding box of the project's transformation replaces it where there is one.
    glm::vec3 minimum = roi->GetMin();
    glm::vec3 maximum = roi->GetMax();
    if (!roi->GetShowRoi() && project.GetTransformation() != nullptr) {
      const BoundingBox bounds = project.GetTransformation()->GetBoundingBox();
      minimum = bounds.minimum;
      maximum = bounds.maximum;
    }
    // ROI 0 has to be selected before the box is set and saved, since neither of those calls names
    // an ROI.
    roi->SelectRoiByID(0);
    roi->SetRoiBB(minimum, maximum, true);
    roi->SaveRoiMeta(false);
  }
  roi->SetLocked(true);
  roi->SetAreMenusDirty(true, true);
  // The histogram is created after the mask raster, once the ROI and its mask are in place.
  project.GetCountingPointManager()->CreateMaskRasterWithPoints(project);
  project.CreateHistogram();
}

bool CountingToolMenuHandler::HandleAutomated(const NQ::BasicEvents::GUIAction& event, VoxelProject& project) {
  CountingPointManager& manager = *project.GetCountingPointManager();
  if (event.action == "run_tiled") {
    // Set before the convolution starts, so the colour is in place for the points it generates.
    manager.SetAutoCountColor(AutoCountColor());
    project.TiledConvolution(true);
  } else if (event.action == "set_kernel_size") {
    // NaN is replaced before SetKernel, because converting NaN to int for the label would be
    // undefined.
    SetKernel(std::isnan(event.value) ? kMaxKernelVoxels : event.value, project);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "select_count_chn") {
    // Text that is not a number selects channel 0.
    const int channel = CountingArgumentNumber(event.argument);
    if (auto* radio = dynamic_cast<RadioButton*>(GetMenu() ? GetMenu()->FindChild("auto_channel_radio_button") : nullptr))
      radio->Select(channel);
    ConfigManager::SetIntVariable("autoCountChn", channel);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "select_count_res") {
    // Index 0 is the low resolution, matching the button order in LoadMenu; text that is not a
    // number therefore also means low.
    const bool low = CountingArgumentNumber(event.argument) == 0;
    if (auto* radio = dynamic_cast<RadioButton*>(GetMenu() ? GetMenu()->FindChild("auto_res_radio_button") : nullptr))
      radio->Select(low ? 0 : 1);
    ConfigManager::SetBoolVariable("autoCountUseLowRes", low);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "auto_count_VRoff") {
    ConfigManager::SetBoolVariable("autoCountVROff", event.state);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "delete_all_points") {
    Core* const core = GetTool()->GetCore();
    if (core->GetMenuStateMachine() == nullptr) return true;
    core->GetMenuStateMachine()->ShowPrompt(
        "This cannot be undone.", "Delete all counting points?", "Cancel", "Delete", "", [] {},
        [core] {
          // The callback runs when the user answers, by which time another project may be open or
          // none, so the current one is looked up again. It captures only the Core pointer, which
          // must still be valid then.
          VoxelProject* const current = core->GetCurrentProject();
          if (current != nullptr && current->GetCountingPointManager() != nullptr)
            current->GetCountingPointManager()->EraseAllPoints();
        },
        {}, nullptr);
  } else {
    return false;
  }
  return true;
}

// The slider counts voxels but the setting is stored in project units, which RefreshAutomated
// divides back. With a voxel length of 0.5, a slider at 3.7 stores 1.85 and the label shows "3",
// as the fraction is dropped.
void CountingToolMenuHandler::SetKernel(float voxels, VoxelProject& project) {
  ConfigManager::SetFloatVariable("autoCountKernel", voxels * KernelVoxelLength(&project));
  SetLabel("kernel_value", std::to_string(static_cast<int>(voxels)));
}

bool CountingToolMenuHandler::HandleProofread(const NQ::BasicEvents::GUIAction& event, VoxelProject& project) {
  CountingPointManager& manager = *project.GetCountingPointManager();
  if (event.action == "start_proofread") {
    // The colour is handed over before the session starts, as for the automatic count.
    manager.SetAutoCountColor(AutoCountColor());
    manager.StartProofreading();
  } else if (event.action == "set_proofread_stride") {
    SetProofreadStride(event.value, project);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "show_region_overlap") {
    ConfigManager::SetBoolVariable("showProofRegionOvelap", event.state);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "show_all_proof_points") {
    ConfigManager::SetBoolVariable("showAllProofPoints", event.state);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "show_proof_output") {
    manager.SetShowLastProofOutput(event.state);
    MarkOtherMenuDirty(manager);
  } else if (event.action == "setup_proofread") {
    SetUpProofreading(project);
  } else if (event.action == "save_session") {
    manager.StopProofreading();
    // Follows the stop because the buttons are set from the manager's state.
    UpdateProofreadButtons();
  } else if (event.action == "resume_session") {
    ResumeProofreading(project);
  } else {
    return false;
  }
  return true;
}

// The slider runs against the stride: its right end is stride 1, the densest sampling. With a
// maximum stride of 5, position 4 gives stride 1, position 0 gives stride 5, and 3.9 is truncated
// to 3, giving stride 2. There are then 6 region groups, so stride 2 is labelled "3 of 6 regions".
void CountingToolMenuHandler::SetProofreadStride(float slider, VoxelProject& project) {
  CountProofreader* const proofreader = project.GetCountProofreader();
  if (proofreader == nullptr) return;
  const int maxStride = proofreader->GetMaxSamplingInterval();
  const bool running = project.GetCountingPointManager()->GetState() == kCountingProofreadingState;
  // A running session keeps its stride: the slider goes back to it.
  const int position = running ? maxStride - proofreader->GetSamplingInterval() : static_cast<int>(slider);
  // The lower limit matters when the maximum is 1: the slider then spans 0 to 1, and position 1
  // would give stride 0, by which the group count could not be divided.
  const int stride = std::max(1, maxStride - position);
  proofreader->SetSamplingInterval(stride);
  SetLabel("proofread_stride_value", FormatCountingNumber("%0.2f", CountingCoverage(*proofreader, stride)));
  const int groups = CountingRegionGroups(maxStride);
  // The division drops the remainder: 6 groups at stride 4 give "1 of 6 regions". The label is
  // blank until there are regions.
  SetLabel("region_count_Label", proofreader->HasRegions()
                                     ? CountingRegionText(groups / (maxStride < 2 ? 1 : stride), groups)
                                     : std::string());
  // Puts the slider on the whole position actually used, or back on the running session's position
  // if the move was refused.
  SetSliderValue("proofread_stride_slider", static_cast<float>(position));
}

// Sets the session up first and reads the maximum stride afterwards, so the slider's range fits
// the new set-up. It starts at stride 1: a maximum of 5 gives a slider from 0 to 4 standing at 4,
// with "100.00" and "6 of 6 regions".
void CountingToolMenuHandler::SetUpProofreading(VoxelProject& project) {
  project.GetCountingPointManager()->SetupProofreading();
  CountProofreader* const proofreader = project.GetCountProofreader();
  if (proofreader == nullptr) return;
  const int maxStride = proofreader->GetMaxSamplingInterval();
  proofreader->SetSamplingInterval(1);
  // With a maximum below 2 there is only one stride to choose; a top of 1 still keeps the slider's
  // range from being empty.
  const float top = maxStride < 2 ? 1.0f : static_cast<float>(maxStride - 1);
  SetSlider("proofread_stride_slider", 0.0f, top, top);
  SetLabel("proofread_stride_value", FormatCountingNumber("%0.2f", 100.0));
  const int groups = CountingRegionGroups(maxStride);
  SetLabel("region_count_Label", CountingRegionText(groups, groups));
  UpdateProofreadButtons();
}

// Unlike a new set-up, this keeps the proofreader's stride and moves the slider to it: a maximum
// of 5 and a stride of 2 put it at 3.
void CountingToolMenuHandler::ResumeProofreading(VoxelProject& project) {
  project.GetCountingPointManager()->ResumeProofreading();
  CountProofreader* const proofreader = project.GetCountProofreader();
  if (proofreader == nullptr) return;
  const int maxStride = proofreader->GetMaxSamplingInterval();
  const int stride = proofreader->GetSamplingInterval();
  SetSlider("proofread_stride_slider", 0.0f, static_cast<float>(maxStride - 1), static_cast<float>(maxStride - stride));
  SetLabel("proofread_stride_value", FormatCountingNumber("%0.2f", CountingCoverage(*proofreader, stride)));
  UpdateProofreadButtons();
}

// Replaces the whole pair: the other hand's flag is set and this hand's is cleared, since this
// menu is where the change was made.
void CountingToolMenuHandler::MarkOtherMenuDirty(CountingPointManager& manager) const {
  manager.SetAreMenusDirty(GetTool()->GetIsRight() ? std::pair{false, true} : std::pair{true, false});
}

// Leaves the menu with no panel open, so a RefreshMenu has to follow. Panels are made inactive as
// well as invisible.
void CountingToolMenuHandler::ResetTabs() {
  for (const CountingTabNames& tab : kCountingTabs) {
    ColorElement(tab.button, "FaintBackground");
    if (GUIElement* const content = GetMenu() ? GetMenu()->FindChild(tab.content) : nullptr) {
      content->SetVisible(false);
      content->SetActive(false);
    }
    SetLabel(tab.label, tab.plain);
  }
}

// Opens one panel without closing the others; after a change of tab it relies on ResetTabs having
// run before.
void CountingToolMenuHandler::ShowTab(int tab) {
  ColorElement(kCountingTabs[tab].button, "Background");
  if (GUIElement* const content = GetMenu() ? GetMenu()->FindChild(kCountingTabs[tab].content) : nullptr) {
    content->SetVisible(true);
    content->SetActive(true);
  }
}

// Refreshes the open tab only. The other tabs may hold old values meanwhile, which are reloaded
// when HandleTab opens them.
void CountingToolMenuHandler::RefreshMenu() {
  if (m_currentTab == kManualTab)
    RefreshManual();
  else if (m_currentTab == kAutomatedTab)
    RefreshAutomated();
  else
    RefreshProofread();
}

void CountingToolMenuHandler::RefreshManual() {
  ShowTab(kManualTab);
  ShowDisplayFlags();
}

// Without a project or manager the checkboxes keep their last state.
void CountingToolMenuHandler::ShowDisplayFlags() {
  const VoxelProject* const project = CurrentProject();
  const CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
  if (manager == nullptr) return;
  SetChecked("show_counting_points_checkbox", manager->GetShowCount());
  SetChecked("show_outsideROI_checkbox", manager->GetShowOutsideROI());
  SetChecked("show_outsideCutplanes_checkbox", manager->GetShowOutsideCutplanes());
}

// Besides filling the widgets, this writes the kernel setting back, fitted to the current
// project's voxel size.
void CountingToolMenuHandler::RefreshAutomated() {
  GUIElement* const root = GetMenu();
  if (auto* channel = dynamic_cast<RadioButton*>(root ? root->FindChild("auto_channel_radio_button") : nullptr))
    channel->Select(ConfigManager::GetIntVariable("autoCountChn"));
  if (auto* resolution = dynamic_cast<RadioButton*>(root ? root->FindChild("auto_res_radio_button") : nullptr))
    resolution->Select(ConfigManager::GetBoolVariable("autoCountUseLowRes") ? 0 : 1);
  SetChecked("auto_count_vr_option", ConfigManager::GetBoolVariable("autoCountVROff"));
  SetChecked("show_last_result_option", ConfigManager::GetBoolVariable("showLastCountResult"));
  ShowTab(kAutomatedTab);
  const float voxel = KernelVoxelLength(CurrentProject());
  const float stored = ConfigManager::GetFloatVariable("autoCountKernel") / voxel;
  // NaN, for example from 0 divided by a voxel length of 0, passes through std::clamp unchanged,
  // so it is caught separately and becomes the largest kernel.
  const float kernel = std::isnan(stored) ? kMaxKernelVoxels : std::clamp(stored, 1.0f, kMaxKernelVoxels);
  // Stores the limited value, so that the setting agrees with the slider. With a voxel length of
  // 0.5, a stored 0.2 is 0.4 voxels, is raised to 1 and is written back as 0.5.
  ConfigManager::SetFloatVariable("autoCountKernel", kernel * voxel);
  SetLabel("kernel_value", std::to_string(static_cast<int>(kernel)));
  SetSliderValue("auto_count_kernel_slider", kernel);
}

void CountingToolMenuHandler::RefreshProofread() {
  SetChecked("region_overlap_option", ConfigManager::GetBoolVariable("showProofRegionOvelap"));
  SetChecked("all_proof_points_option", ConfigManager::GetBoolVariable("showAllProofPoints"));
  ShowTab(kProofreadTab);
  const VoxelProject* const project = CurrentProject();
  const CountProofreader* const proofreader = project != nullptr ? project->GetCountProofreader() : nullptr;
  // Shown when there is no proofreader: a slider from 0 to 1 standing at 0, full coverage and a
  // blank region label.
  int maxStride = 2;
  int back = 0;
  bool regions = false;
  float coverage = 100.0f;
  if (proofreader != nullptr) {
    const int stride = proofreader->GetSamplingInterval();
    maxStride = proofreader->GetMaxSamplingInterval();
    // The slider position, which is the distance of the stride from the maximum; `maxStride -
    // back` below is therefore the stride again.
    back = maxStride - stride;
    regions = proofreader->HasRegions();
    coverage = CountingCoverage(*proofreader, stride);
  }
  SetSlider("proofread_stride_slider", 0.0f, maxStride < 2 ? 1.0f : static_cast<float>(maxStride - 1),
            maxStride < 2 ? 1.0f : static_cast<float>(back));
  SetLabel("proofread_stride_value", FormatCountingNumber("%0.2f", coverage));
  const int groups = CountingRegionGroups(maxStride);
  // With a maximum of 5 and a stride of 2, `back` is 3 and 6 / (5 - 3) gives "3 of 6 regions". At
  // position 0 or below the divisor is the group count itself, giving 1 and avoiding a division by
  // zero if both strides are 0.
  SetLabel("region_count_Label",
           regions ? CountingRegionText(groups / (back < 1 ? groups : maxStride - back), groups) : std::string());
  SetChecked("show_proof_results_option", false);
  UpdateProofreadButtons();
}

// Starting needs regions and no running session, calculating subregions only the latter, and
// saving needs a running session. Call it after each change of the manager's state, as nothing
// here watches for one.
void CountingToolMenuHandler::UpdateProofreadButtons() {
  const VoxelProject* const project = CurrentProject();
  const CountingPointManager* const manager = project != nullptr ? project->GetCountingPointManager() : nullptr;
  if (manager == nullptr) return;
  const bool running = manager->GetState() == kCountingProofreadingState;
  const bool regions = project->GetCountProofreader() != nullptr && project->GetCountProofreader()->HasRegions();
  SetButtonUsable("start_proofread", !running && regions);
  SetButtonUsable("calculate_subregions", !running);
  SetButtonUsable("save_session", running);
}

// A missing menu, a missing element or one of another type is skipped silently, as in the helpers
// below, so callers need not check that the menu has the widget.
void CountingToolMenuHandler::SetLabel(const char* name, const std::string& text) const {
  if (auto* label = dynamic_cast<Label*>(GetMenu() ? GetMenu()->FindChild(name) : nullptr)) label->SetText(text);
}

void CountingToolMenuHandler::SetChecked(const char* name, bool checked) const {
  if (auto* box = dynamic_cast<CheckBox*>(GetMenu() ? GetMenu()->FindChild(name) : nullptr)) box->SetChecked(checked);
}

// The range goes in first, so that the value is set against the new limits and not the previous
// ones.
void CountingToolMenuHandler::SetSlider(const char* name, float minimum, float maximum, float value) const {
  if (auto* slider = dynamic_cast<Slider*>(GetMenu() ? GetMenu()->FindChild(name) : nullptr)) {
    slider->SetRange(minimum, maximum);
    slider->SetValue(value);
  }
}

// For callers that leave the slider's range as it is.
void CountingToolMenuHandler::SetSliderValue(const char* name, float value) const {
  if (auto* slider = dynamic_cast<Slider*>(GetMenu() ? GetMenu()->FindChild(name) : nullptr)) slider->SetValue(value);
}

// `variable` names an entry among the GUI loader's colour variables, not a colour value.
void CountingToolMenuHandler::ColorElement(const char* name, const char* variable) const {
  if (GUIElement* const element = GetMenu() ? GetMenu()->FindChild(name) : nullptr)
    element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(variable));
}

// Switches input and colour together, so a button that cannot be used also looks that way.
void CountingToolMenuHandler::SetButtonUsable(const char* name, bool usable) const {
  GUIElement* const element = GetMenu() ? GetMenu()->FindChild(name) : nullptr;
  if (element == nullptr) return;
  element->SetActive(usable);
  element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(usable ? "Accent" : "InactiveLightGray"));
}
