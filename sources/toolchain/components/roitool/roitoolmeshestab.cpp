/*
 * Holds the mesh extraction options and starts extractions and supervoxel creation once the user
 * has confirmed. Most options live in ConfigManager, while the segmentation mode and the channel
 * live in the project's mesh manager; Refresh copies both into the widgets. An action changes the
 * stored value first, then requests a rebuild if it also switched other options, and marks the
 * other hand's panel. Creating surfaces goes from prompt to CreateSurfaces, which checks the ROI
 * and the mesh manager, to StartExtraction, which must set level, box and flags before it asks the
 * project for meshes.
 */
#include "toolchain/components/roitool/roitoolmeshestab.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guislider.h"
#include "projectfileio/project.h"
#include "projects/boundingbox.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"

namespace {

// The names down to kDepth are ConfigManager settings; the three after them are elements of the
// menu layout.
constexpr const char* kPositiveMask = "positiveMask";
constexpr const char* kSingleMask = "mcSingleMask";
constexpr const char* kComponents = "mcConnectedComponents";
constexpr const char* kSimplify = "mcSimpl";
constexpr const char* kSmoothness = "mcSmoothness";
constexpr const char* kDepth = "mcDepth";
constexpr const char* kSmoothnessSlider = "mc_smoothness_slider";
constexpr const char* kDepthSlider = "mc_depth_slider";
constexpr const char* kChannelList = "MC_CheckboxList";
// More levels than these lose precision.
constexpr int kPreciseLevels = 2;

// A missing project counts as height 0, which makes the depth label show one level.
int PyramidHeight(const VoxelProject* project) {
  return project != nullptr ? project->GetProjectFile().GetPyramidHeight() : 0;
}

GUIElement* ChannelEntry(GUIElement* menu, int index) {
  GUIElement* const list = menu != nullptr ? menu->FindChild(kChannelList) : nullptr;
  // The sign is tested before the cast, since a negative index would turn into a huge size_t. A
  // missing menu or list gives null too, so callers need only one check.
  if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->GetChildCount()) return nullptr;
  return list->GetChild(static_cast<size_t>(index));
}

void CheckChannelEntry(GUIElement* menu, int index, bool checked) {
  if (auto* box = dynamic_cast<CheckBox*>(ChannelEntry(menu, index))) box->SetChecked(checked);
}

}  // namespace

// Clamped first, then rounded, so the result is a whole number within the range: 3.6 becomes 4 and
// 13.4 becomes 12.
float RoiToolMeshesTab::Smoothness(float value) { return std::round(std::clamp(value, 0.0f, kMaxSmoothness)); }

float RoiToolMeshesTab::Depth(float value) { return std::clamp(value, 0.0f, kMaxDepth); }

// Counts the finest level as well, hence the added one. With height 6, depth 0 gives 1, depth 1
// gives 4 and depth 2 gives 7.
int RoiToolMeshesTab::DepthLevels(int height, float depth) {
  return static_cast<int>(std::lround(depth * static_cast<float>(height) * 0.5f + 1.0f));
}

// The same scale without the added one: with height 6, depth 1 gives level 3 and depth 2 gives
// level 6, the pyramid height. Change it together with DepthLevels, or the label no longer matches
// the extraction.
int RoiToolMeshesTab::ExtractionLevel(int height, float depth) {
  return static_cast<int>(std::lround(static_cast<float>(height) * depth * 0.5f));
}

bool RoiToolMeshesTab::OnAction(const NQ::BasicEvents::GUIAction& action) {
  if (action.action == "mc_sliders") {
    OnSlider(action.argument, action.value);
    return true;
  }
  if (action.action == "create_mesh") {
    PromptSurfaces();
    return true;
  }
  if (action.action == "create_supervoxels") {
    PromptSupervoxels();
    return true;
  }
  // Option actions come before the project is looked up because they work on settings and are
  // valid without one. The three actions tested below need a mesh manager.
  if (OnOptionAction(action)) return true;
  VoxelProject* const project = m_panel.CurrentProject();
  MeshManager* const meshes = project != nullptr ? project->GetMeshManager() : nullptr;
  if (action.action != "MC_Chn" && action.action != "mc_segmentations" && action.action != "mc_singleMask")
    return false;
  // The action belongs to this tab, so it counts as taken even though nothing can be changed
  // without a mesh manager.
  if (meshes == nullptr) return true;
  OnProjectAction(action, *project, *meshes);
  m_panel.MarkOtherMenuDirty();
  return true;
}

bool RoiToolMeshesTab::OnOptionAction(const NQ::BasicEvents::GUIAction& action) {
  if (action.action == "positive_mask") {
    ConfigManager::SetBoolVariable(kPositiveMask, action.state);
    if (!action.state) {
      // A single mask needs positive mask on, so it cannot stay on alone. The rebuild then
      // unchecks its box, which the user did not click.
      ConfigManager::SetBoolVariable(kSingleMask, false);
      m_panel.RequestRefresh();
    }
  } else if (action.action == "separate_components") {
    ConfigManager::SetBoolVariable(kComponents, action.state);
    // Without a project the setting is all there is to change.
    if (m_panel.CurrentProject() == nullptr) return true;
    if (action.state) ClearForComponents();
  } else if (action.action == "simplify_mesh") {
    ConfigManager::SetBoolVariable(kSimplify, action.state);
  } else {
    return false;
  }
  m_panel.MarkOtherMenuDirty();
  return true;
}

void RoiToolMeshesTab::OnProjectAction(const NQ::BasicEvents::GUIAction& action, VoxelProject& project,
                                       MeshManager& meshes) {
  if (action.action == "MC_Chn") {
    SelectChannel(action.argument, project, meshes);
  } else if (action.action == "mc_segmentations") {
    SetSegmentation(action.state, meshes);
  } else {
    SetSingleMask(action.state, meshes);
  }
}

void RoiToolMeshesTab::SelectChannel(const std::string& argument, VoxelProject& project, MeshManager& meshes) {
  int channel = -1;
  const char* const end = argument.data() + argument.size();
  const auto [last, error] = std::from_chars(argument.data(), end, channel);
  // The whole text must be a number: "2" passes, "2a" stops before the end, and an empty or too
  // large one reports an error. The range check also drops the initial -1 and channels the project
  // lacks.
  if (error != std::errc() || last != end || channel < 0 || channel >= project.GetChannelCount()) return;
  GUIElement* const menu = m_panel.GetMenu();
  // The list holds two entries per channel with the check box first, so channel 1 has its box at
  // index 2. The old box is unchecked before SetMeshChannel replaces the channel it is found by;
  // choosing the same channel again ends with its box checked.
  CheckChannelEntry(menu, 2 * meshes.GetMeshChannel(), false);
  meshes.SetMeshChannel(channel);
  CheckChannelEntry(menu, 2 * channel, true);
}

void RoiToolMeshesTab::SetSegmentation(bool state, MeshManager& meshes) {
  meshes.SetSegmentationMode(state);
  // Turning segmentation off changes nothing else. Turning it on clears the options it excludes,
  // and the rebuild shows that in their check boxes.
  if (!state) return;
  ConfigManager::SetBoolVariable(kComponents, false);
  ConfigManager::SetBoolVariable(kSingleMask, false);
  m_panel.RequestRefresh();
}

void RoiToolMeshesTab::SetSingleMask(bool state, MeshManager& meshes) {
  ConfigManager::SetBoolVariable(kSingleMask, state);
  // Turning single mask off leaves the other options as they are. Turning it on sets the one
  // option it needs and clears the two it excludes, so the stored combination stays consistent
  // before the rebuild shows it.
  if (!state) return;
  ConfigManager::SetBoolVariable(kPositiveMask, true);
  ConfigManager::SetBoolVariable(kComponents, false);
  meshes.SetSegmentationMode(false);
  m_panel.RequestRefresh();
}

// Unlike the other exclusions, this one is reached from an option action, where no mesh manager
// has been checked yet, so it looks the manager up itself.
void RoiToolMeshesTab::ClearForComponents() {
  VoxelProject* const project = m_panel.CurrentProject();
  if (project == nullptr || project->GetMeshManager() == nullptr) return;
  project->GetMeshManager()->SetSegmentationMode(false);
  ConfigManager::SetBoolVariable(kSingleMask, false);
  m_panel.RequestRefresh();
}

void RoiToolMeshesTab::OnSlider(const std::string& slider, float value) {
  if (slider == "mc_smoothness") {
    const float smoothness = Smoothness(value);
    ConfigManager::SetFloatVariable(kSmoothness, smoothness);
    SetMenuLabelText(m_panel.GetMenu(), "smoothness_selection_label", std::to_string(static_cast<int>(smoothness)));
  } else if (slider == "mc_depth") {
    ConfigManager::SetFloatVariable(kDepth, Depth(value));
    // The label is worked out from the value read back from the settings, the same source Refresh
    // uses, so both show the same number of levels.
    ShowDepthLevels(ConfigManager::GetFloatVariable(kDepth));
  }
  m_panel.MarkOtherMenuDirty();
}

void RoiToolMeshesTab::ShowDepthLevels(float depth) {
  const int levels = DepthLevels(PyramidHeight(m_panel.CurrentProject()), depth);
  GUIElement* const menu = m_panel.GetMenu();
  SetMenuLabelText(menu, "depth_selection_label", std::to_string(levels));
  // With height 6, depth 0.3 gives 1.9, rounded to 2 levels and no warning; depth 0.5 gives 2.5,
  // rounded to 3, and the warning appears.
  ShowMenuElement(menu, "precision_warning_text", levels > kPreciseLevels);
}

void RoiToolMeshesTab::PromptSurfaces() {
  MenuStateMachine* const machine = m_panel.GetCore() != nullptr ? m_panel.GetCore()->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  // The answer arrives later, when another project may be open. The callback therefore captures
  // only the tab, and CreateSurfaces looks up the project and its managers again.
  machine->ShowPrompt(
      "This might take a while.", "Create surfaces?", "Cancel", "Create", "", [] {}, [this] { CreateSurfaces(); },
      {}, nullptr);
}

void RoiToolMeshesTab::PromptSupervoxels() {
  MenuStateMachine* const machine = m_panel.GetCore() != nullptr ? m_panel.GetCore()->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  // Start runs only on "Create", since it replaces the existing masks; cancelling does nothing.
  machine->ShowPrompt(
      "This will overwrite existing masks.", "Create supervoxels?", "Cancel", "Create", "", [] {},
      [this] { m_supervoxels.Start(); }, {}, nullptr);
}

float RoiToolMeshesTab::SliderOrSetting(const char* slider, const char* setting) const {
  GUIElement* const menu = m_panel.GetMenu();
  const auto* const found = dynamic_cast<const Slider*>(menu != nullptr ? menu->FindChild(slider) : nullptr);
  // The slider wins because it shows what the user sees at the moment of confirming; the stored
  // setting stands in when the layout has no such slider.
  return found != nullptr ? found->GetValue() : ConfigManager::GetFloatVariable(setting);
}

void RoiToolMeshesTab::CreateSurfaces() {
  VoxelProject* const project = m_panel.CurrentProject();
  MeshManager* const meshes = project != nullptr ? project->GetMeshManager() : nullptr;
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (meshes == nullptr || roi == nullptr) return;
  const float smoothness = Smoothness(SliderOrSetting(kSmoothnessSlider, kSmoothness));
  const float depth = Depth(SliderOrSetting(kDepthSlider, kDepth));
  // Stored before the checks below, so the chosen values are kept and shown on the other hand's
  // panel even when no extraction starts.
  ConfigManager::SetFloatVariable(kSmoothness, smoothness);
  ConfigManager::SetFloatVariable(kDepth, depth);
  m_panel.MarkOtherMenuDirty();
  // Tested in this order: an invalid ROI and a busy mesh manager are logged, and only a valid,
  // locked ROI with an idle manager starts an extraction. With an unlocked ROI nothing starts.
  if (!roi->IsRoiValid()) {
    Log(0, "[[[[[[[[[[[[[[Invalid ROI]]]]]]]]]]]]]]");
  } else if (meshes->IsBusy()) {
    Log(0, "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]");
  } else if (roi->GetLocked()) {
    StartExtraction(*project, *meshes, static_cast<int>(smoothness), depth);
  }
}

void RoiToolMeshesTab::StartExtraction(VoxelProject& project, MeshManager& meshes, int smoothness, float depth) {
  // Dereferenced without a check: the caller has already made sure that the ROI manager exists.
  ROIManager& roi = *project.GetROIManager();
  // Smoothness and level are handed over before either mesh request below, because the extraction
  // may begin within that call.
  meshes.SetSmoothness(smoothness);
  meshes.SetExtractionLevel(ExtractionLevel(PyramidHeight(&project), depth));
  // A hidden ROI stands for the whole volume: the box is set before the
  // extraction reads it.
  if (!roi.GetShowRoi() && project.GetTransformation() != nullptr) {
    const BoundingBox bounds = project.GetTransformation()->GetBoundingBox();
    roi.SetRoiBB(bounds.minimum, bounds.maximum, true);
    roi.SetIsRoiDrawn(true);
    roi.SetPerformRoi(true);
  }
  if (meshes.GetSegmentationMode()) {
    // Raised first: the request lowers it once the intensity list is there
    // and the extraction starts, which may be at once or after a pass.
    meshes.SetWaitingForIntensities(true);
    project.CreateMeshByIntensity();
  } else {
    project.CreateMesh();
  }
  if (MenuStateMachine* const machine = m_panel.GetCore()->GetMenuStateMachine())
    machine->SetAreHiddenToolsDirty(true);
  roi.SetLocked(true);
  // Begun after the request and with the ROI locked: the new surfaces now wait for the user to
  // save or discard them.
  RoiToolLogic::BeginSurfaceReview();
}

void RoiToolMeshesTab::Refresh(const RoiMenuState& state) {
  GUIElement* const menu = m_panel.GetMenu();
  VoxelProject* const project = m_panel.CurrentProject();
  const MeshManager* const meshes = project != nullptr ? project->GetMeshManager() : nullptr;
  SetMenuCheckBox(menu, "positive_mask_checkbox", ConfigManager::GetBoolVariable(kPositiveMask));
  SetMenuCheckBox(menu, "components_checkbox", ConfigManager::GetBoolVariable(kComponents));
  SetMenuCheckBox(menu, "simpl_checkbox", ConfigManager::GetBoolVariable(kSimplify));
  SetMenuCheckBox(menu, "single_mask_checkbox", ConfigManager::GetBoolVariable(kSingleMask));
  // Segmentation is the one option here kept by the mesh manager instead of the settings, so
  // without a project its box is unchecked.
  SetMenuCheckBox(menu, "seg_checkbox", meshes != nullptr && meshes->GetSegmentationMode());
  const float smoothness = ConfigManager::GetFloatVariable(kSmoothness);
  SetMenuSliderValue(menu, kSmoothnessSlider, smoothness);
  SetMenuLabelText(menu, "smoothness_selection_label", std::to_string(static_cast<int>(smoothness)));
  const float depth = ConfigManager::GetFloatVariable(kDepth);
  SetMenuSliderValue(menu, kDepthSlider, depth);
  ShowDepthLevels(depth);
  // A fixed octree level leaves no depth to choose, so the slider is hidden; its value and the
  // label are still written.
  ShowMenuElement(menu, kDepthSlider, !state.levelFixedState);
  RefreshChannels(project, meshes);
}

void RoiToolMeshesTab::RefreshChannels(const VoxelProject* project, const MeshManager* meshes) {
  GUIElement* const menu = m_panel.GetMenu();
  const int channels = project != nullptr ? project->GetChannelCount() : 0;
  // Segmentation by intensity needs one channel; shown is usable.
  ShowMenuElement(menu, "MC_Segmentation", channels == 1);
  ShowMenuElement(menu, kChannelList, channels > 1);
  // With one channel or none the list is hidden and its entries need no update.
  if (channels <= 1 || meshes == nullptr) return;
  for (int i = 0; i < 2 * kChannelSlots; ++i) {
    GUIElement* const entry = ChannelEntry(menu, i);
    if (entry == nullptr) continue;
    // Entries come in pairs, so i / 2 is the channel. With 3 channels entries 0 to 5 are shown and
    // 6 and 7 hidden; if channel 1 is the mesh channel, only the box at entry 2 is checked.
    entry->SetVisible(i / 2 < channels);
    if (i % 2 == 0 && i / 2 < channels) CheckChannelEntry(menu, i, i == 2 * meshes->GetMeshChannel());
  }
}

void RoiToolMeshesTab::Update(bool rebuilt) {
  VoxelProject* const project = m_panel.CurrentProject();
  const MeshManager* const meshes = project != nullptr ? project->GetMeshManager() : nullptr;
  // The count label concerns segmentation only, and it is left alone in a frame with a requested
  // rebuild.
  if (rebuilt || meshes == nullptr || !meshes->GetSegmentationMode()) return;
  ShowSegmentCount(*project, *meshes);
}

void RoiToolMeshesTab::ShowSegmentCount(VoxelProject& project, const MeshManager& meshes) {
  // m_segmentCountShown makes this a two-state switch: the text is written once when the jobs are
  // first seen running and cleared once when they end, instead of every frame. Without an octree
  // there is no intensity list to count, so it waits.
  if (!m_segmentCountShown && meshes.IsBusy() && project.GetOctree() != nullptr) {
    SetMenuLabelText(m_panel.GetMenu(), "mc_seg_count_label",
                     std::to_string(project.GetOctree()->GetIntensityList().size()) + " meshes will be created.");
    m_segmentCountShown = true;
  } else if (m_segmentCountShown && !meshes.IsBusy()) {
    SetMenuLabelText(m_panel.GetMenu(), "mc_seg_count_label", "");
    m_segmentCountShown = false;
  }
}

// Nothing to do: switching tabs already requests a rebuild, and Refresh then fills the widgets.
void RoiToolMeshesTab::OnShown() {}
