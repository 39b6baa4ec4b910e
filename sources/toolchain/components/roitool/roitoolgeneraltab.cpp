/*
 * Turns the General tab's menu actions into changes of the ROI manager, the octree, the renderer
 * and the settings, and writes the resulting state back to the widgets. OnAction offers an action
 * to the settings, then to the confirmation prompts, and last to the handlers that need a project.
 * Handlers change the model first and then request a refresh, which ends in Refresh and the row
 * builder. Edited mask blocks are flushed before another ROI is selected, because selecting clears
 * the mask nodes.
 */
#include "toolchain/components/roitool/roitoolgeneraltab.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/toolhelpers.h"

namespace {

constexpr const char* kRoiSavingBlocksRefusal = "Saving mask blocks, please wait and try again later.";
constexpr const char* kRoiLevelByDimensionsRefusal = "Higher levels are prohibited due to the ROI's dimensions.";
constexpr const char* kRoiLevelNotFixedRefusal =
    "Higher levels are prohibited.<n>Enable the \"Fixed\" mode and try again.";
constexpr const char* kRoiUndoWarning = "This cannot be undone.";

// The statistics scatter plot of the masks shows the ROI's masks: it reads
// its points again after the ROI changed.
void ReloadMaskStatistics(const VoxelProject& project) {
  // A project without this plot, or with an empty entry for it, is left as it is.
  const auto& plots = project.GetMultivariateDataMap();
  const auto statistics = plots.find(MVD::DataSource::MaskStatistics);
  if (statistics != plots.end() && statistics->second != nullptr) statistics->second->Rebuild();
}

bool IsRoiListed(const ROIManager& roi, int32_t id) {
  const ROIManager::RoiMetaList list = roi.GetRoiList();
  return std::any_of(list.begin(), list.end(), [id](const ROIManager::RoiMeta& entry) { return entry.id == id; });
}

// Mask ids are 16-bit.
std::optional<uint16_t> ParseMaskArgument(const std::string& argument) {
  // Out-of-range numbers are rejected rather than wrapped: 65535 is accepted, while 65536 gives no
  // id instead of mask 0.
  const std::optional<int> id = ParseMenuInteger(argument);
  if (!id || *id < 0 || *id > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(*id);
}

}  // namespace

// The id is widened to 64 bits before it is negated, since the lowest int32_t has no positive
// counterpart in 32 bits.
std::string RoiToolGeneralTab::RoiEntryName(int32_t id) {
  return id >= 1 ? "#" + std::to_string(id) : "OV#" + std::to_string(-static_cast<int64_t>(id));
}

// Settings and prompts come first because they work without a project. The remaining actions need
// both a project and its ROI manager, and go unclaimed when either is absent.
bool RoiToolGeneralTab::OnAction(const NQ::BasicEvents::GUIAction& action) {
  if (OnSettingAction(action) || OnPromptAction(action)) return true;
  VoxelProject* const project = m_panel.CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  return roi != nullptr && OnProjectAction(action, *project, *roi);
}

// Returns true for an action it recognises, even when its argument is unusable, so that no later
// handler sees it.
bool RoiToolGeneralTab::OnSettingAction(const NQ::BasicEvents::GUIAction& action) {
  if (action.action == "dilate_current" || action.action == "show_thresholded_masks") {
    ConfigManager::SetBoolVariable(action.action == "dilate_current" ? "dilateCurrentMask" : "showThresholdedMasks",
                                   action.state);
    m_panel.MarkOtherMenuDirty();
    return true;
  }
  if (action.action != "select_dilate_direction") return false;
  const std::optional<int> direction = ParseMenuInteger(action.argument);
  // A direction that is not a number is claimed but leaves the stored setting as it was.
  if (!direction) return true;
  ConfigManager::SetIntVariable("dilateDirLock", *direction);
  m_panel.RequestRefresh();
  m_panel.MarkOtherMenuDirty();
  return true;
}

// Only opens the confirmations; the deletions run from the prompt's answer. A delete_mask with an
// invalid id is claimed without a prompt.
bool RoiToolGeneralTab::OnPromptAction(const NQ::BasicEvents::GUIAction& action) {
  if (action.action == "delete_roi") {
    PromptRoiDeletion();
    return true;
  }
  if (action.action != "delete_mask") return false;
  if (const std::optional<uint16_t> id = ParseMaskArgument(action.argument)) PromptMaskDeletion(*id);
  return true;
}

// Dispatches the actions that change the project, which must have an octree. A "roi" action
// without a number is claimed and does nothing, whereas "mask" and "select_dilate_channel" without
// one fall through to the end and are reported as unclaimed.
bool RoiToolGeneralTab::OnProjectAction(const NQ::BasicEvents::GUIAction& action, VoxelProject& project,
                                        ROIManager& roi) {
  OctreeDriver& octree = *project.GetOctree();
  const std::optional<int> number = ParseMenuInteger(action.argument);
  if (action.action == "roi") {
    if (number) SelectRoi(*number, project, roi);
  } else if (action.action == "deselect_roi") {
    DeselectRoi(project, roi);
  } else if (action.action == "save_new_roi") {
    SaveNewRoi(roi);
  } else if (action.action == "fix_res") {
    SetFixedResolution(action.state, octree, roi);
  } else if (action.action == "set_max_block_level") {
    SetMaxBlockLevel(action.value, octree, roi);
  } else if (action.action == "lock_roi" || (number && (action.action == "mask" || action.action == "select_dilate_channel"))) {
    if (action.action == "lock_roi" && m_panel.Logic() != nullptr) m_panel.Logic()->SetRoiLocked(action.state);
    // The remainder of a negative number is negative in C++, so 256 is added before the second
    // modulo: -1 becomes 255 and 300 becomes 44.
    if (action.action == "mask") project.SetMaskID(static_cast<uint16_t>((*number % 256 + 256) % 256), false);
    if (action.action == "select_dilate_channel") roi.SetMaskDilateChannel(*number);
    m_panel.RequestRefresh();
    m_panel.MarkOtherMenuDirty();
  } else {
    return false;
  }
  return true;
}

// Switches to another ROI. The steps are ordered: edited blocks are written, the mask nodes are
// cleared, and only then does the manager select the new id. If a block is still being written,
// the switch is abandoned with the old ROI selected.
void RoiToolGeneralTab::SelectRoi(int32_t id, VoxelProject& project, ROIManager& roi) {
  // Runs before the check for the same id, so choosing the selected row again still stops a
  // dilation.
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer()) renderer->CancelMaskDilation();
  if (id == roi.GetSelectedRoiID()) return;
  OctreeDriver& octree = *project.GetOctree();
  if (!FlushMaskBlocks(octree)) return;
  octree.ClearMaskNodes(false, false);
  // Negative ids are overlap ROIs. Their mask id is capped at kOverlapMaskLimit, so 40 becomes 16
  // and 7 stays 7, and editing starts in paint mode.
  if (id < 0) {
    project.SetMaskID(std::min<uint16_t>(roi.GetMaskID(), kOverlapMaskLimit), true);
    roi.SetMaskEditMode(RoiToolLogic::kPaintMode);
  }
  roi.SelectRoiByID(id);
  if (MultiplayerClient* const client = m_panel.GetCore()->GetMultiplayerClient())
    client->UpdateROI({roi.GetMin(), roi.GetMax()}, true, id < 0);
  // The box is read after SelectRoiByID, so the level limit follows the bounds the manager holds
  // for the new selection.
  octree.UpdateMaxFixedLevelByRoi(roi.GetMin(), roi.GetMax());
  m_panel.RequestRefresh();
  m_panel.MarkOtherMenuDirty();
  if (const RoiToolLogic* const logic = m_panel.Logic()) logic->PublishMaskPreview(true);
}

// Selects id 0, which stands for no ROI. Unlike SelectRoi, it checks for a running block save
// before it touches anything, so a refusal leaves the dilation, the selection and the nodes
// unchanged.
void RoiToolGeneralTab::DeselectRoi(VoxelProject& project, ROIManager& roi) {
  OctreeDriver& octree = *project.GetOctree();
  if (octree.GetIsSavingMaskBlock()) {
    ShowRefusal(kRoiSavingBlocksRefusal);
    return;
  }
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer()) renderer->CancelMaskDilation();
  roi.SelectRoiByID(0);
  ReloadMaskStatistics(project);
  if (MenuStateMachine* const machine = m_panel.GetCore()->GetMenuStateMachine()) machine->SetAreHiddenToolsDirty(true);
  FlushMaskBlocks(octree);
  octree.ClearMaskNodes(false, false);
  m_panel.RequestRefresh();
  m_panel.MarkOtherMenuDirty();
  if (const RoiToolLogic* const logic = m_panel.Logic()) logic->PublishMaskPreview(true);
}

// Appends the octree index, then saves blocks until the octree answers -1 for none left. The
// saving state is tested after the loop, so it also covers writes that these calls started.
bool RoiToolGeneralTab::FlushMaskBlocks(OctreeDriver& octree) const {
  octree.AppendMaskOctreeIndex(true);
  for (int64_t block = octree.GetNextMaskBlockToSave(); block != -1; block = octree.GetNextMaskBlockToSave())
    octree.SaveMaskBlock(block);
  if (!octree.GetIsSavingMaskBlock()) return true;
  ShowRefusal(kRoiSavingBlocksRefusal);
  return false;
}

void RoiToolGeneralTab::SaveNewRoi(ROIManager& roi) {
  roi.SaveRoiMeta(false);
  GUIElement* const menu = m_panel.GetMenu();
  if (auto* list = dynamic_cast<ScrollWindow*>(menu != nullptr ? menu->FindChild("roi_list_container") : nullptr)) {
    // The length is set before the end offset is asked for, so the scroll reaches the new last
    // row: five ROIs make 450 points.
    list->SetInternalLength(kRowPitch * static_cast<float>(roi.GetRoiList().size()));
    list->SetScrollOffset(list->GetEndOffset());
  }
  m_panel.RequestRefresh();
  m_panel.MarkOtherMenuDirty();
}

// Switches between a fixed level (mode 1) and mode 0. While the mask octree is being resized the
// octree is left alone, but the refresh still runs and sets the check box back to the actual
// state.
void RoiToolGeneralTab::SetFixedResolution(bool fixed, OctreeDriver& octree, const ROIManager& roi) {
  if (!roi.GetIsResizingMaskOctree()) {
    octree.SetResolutionMode(fixed ? 1 : 0);
    octree.UpdateMaxFixedLevelByRoi(roi.GetMin(), roi.GetMax());
    // Applies the current level again under the new mode and the limit just computed.
    octree.UpdateFixedLevel(octree.GetFixedLevel(), true);
  }
  m_panel.RequestRefresh();
  m_panel.MarkOtherMenuDirty();
}

// The slider counts levels from 1 and the octree from 0. A value of 3.7 is cut to level 3 and
// requested as fixed level 2.
void RoiToolGeneralTab::SetMaxBlockLevel(float value, OctreeDriver& octree, const ROIManager& roi) {
  const int level = static_cast<int>(value);
  if (!roi.GetIsResizingMaskOctree()) {
    octree.UpdateFixedLevel(level - 1, true);
    // The octree may settle on another level than the one requested. Comparing afterwards detects
    // this, and the resolution mode picks the explanation.
    if (level != octree.GetFixedLevel() + 1)
      ShowRefusal(octree.GetResolutionMode() == 1 ? kRoiLevelByDimensionsRefusal : kRoiLevelNotFixedRefusal);
  }
  m_panel.RequestRefresh();
  m_panel.MarkOtherMenuDirty();
}

void RoiToolGeneralTab::PromptRoiDeletion() {
  Core* const core = m_panel.GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  const ROIManager* const roi = m_panel.CurrentRoi();
  // The id is taken now and captured by value, so a selection made while the prompt is open does
  // not change what gets deleted.
  const int32_t id = roi != nullptr ? roi->GetSelectedRoiID() : 0;
  // The answer captures the core and the id but not the tab, and looks the project up again when
  // it runs. The first callback belongs to "Cancel" and does nothing.
  machine->ShowPrompt(
      kRoiUndoWarning, "Delete ROI?", "Cancel", "Delete", "", [] {},
      [core, id] {
        if (VoxelProject* const project = core->GetCurrentProject()) EraseListedRoi(*project, id);
      },
      {}, nullptr);
}

// The list is checked at the time of the answer, because the ROI may have gone or the project may
// have changed since the prompt opened. The selection is cleared after the erase, so no deleted id
// stays selected.
void RoiToolGeneralTab::EraseListedRoi(VoxelProject& project, int32_t id) {
  ROIManager* const roi = project.GetROIManager();
  if (roi == nullptr || !IsRoiListed(*roi, id)) return;
  roi->EraseROI(id, false);
  roi->SelectRoiByID(0);
  ReloadMaskStatistics(project);
  roi->SetAreMenusDirty(true, true);
}

void RoiToolGeneralTab::PromptMaskDeletion(uint16_t id) {
  Core* const core = m_panel.GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  machine->ShowPrompt(
      kRoiUndoWarning, "Delete mask?", "Cancel", "Delete", "", [] {},
      [core, id] {
        if (VoxelProject* const project = core->GetCurrentProject()) DeleteMask(*core, *project, id);
      },
      {}, nullptr);
}

// Without a renderer nothing happens at all: the room is not told and the statistics are not
// recomputed.
void RoiToolGeneralTab::DeleteMask(Core& core, VoxelProject& project, uint16_t id) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock();
  if (renderer == nullptr) return;
  renderer->GetMaskEdit().SetClearMaskID(id);
  // A mask deleted from the list is a proofreading deletion as much as one
  // probed in the volume.
  MaskProofLogger& proofLog = renderer->GetMaskProofLogger();
  if (proofLog.GetSessionState() != MaskProofLogger::kIdle) proofLog.LogDelete(id);
  MultiplayerClient* const client = core.GetMultiplayerClient();
  if (client != nullptr && client->IsActiveState()) {
    StateRecords::MaskStroke stroke;
    // The low 16 bits carry the mask id and the flag sits above them, so clearing mask 5 sends
    // 0x40005.
    stroke.flags = id | kClearMaskFlag;
    client->UpdateRoiMask(stroke);
  }
  project.CreateHistogram();
  project.CalculateColoc();
  project.GetOctree()->SetCountVolume(true);
}

void RoiToolGeneralTab::ShowRefusal(const char* text) const {
  const Core* const core = m_panel.GetCore();
  if (HUD* const hud = core != nullptr ? core->GetHUD() : nullptr) hud->ShowText(text, kRefusalMs, true);
}

// Without a project or ROI manager only the row list is handled, with no entries; the helpers for
// the resolution and the buttons dereference both.
void RoiToolGeneralTab::Refresh(const RoiMenuState& state) {
  VoxelProject* const project = m_panel.CurrentProject();
  if (project == nullptr || project->GetROIManager() == nullptr) {
    RebuildRoiList(nullptr);
    return;
  }
  RefreshResolution(*project, state);
  RefreshButtons(*project, state);
  RebuildRoiList(project->GetROIManager());
}

void RoiToolGeneralTab::RefreshResolution(VoxelProject& project, const RoiMenuState& state) {
  GUIElement* const menu = m_panel.GetMenu();
  const int height = project.GetProjectFile().GetPyramidHeight();
  const int level = project.GetOctree()->GetFixedLevel() + 1;
  SetMenuCheckBox(menu, "lock_roi_checkbox", state.lockState);
  ShowMenuElement(menu, "fixed_res_checkbox", state.lockState);
  SetMenuCheckBox(menu, "fixed_res_checkbox", state.levelFixedState);
  ShowMenuElement(menu, "max_resolution_slider", state.lockState);
  if (auto* slider = dynamic_cast<Slider*>(menu != nullptr ? menu->FindChild("max_resolution_slider") : nullptr)) {
    // Values are truncated to a level, so the extra half step keeps the top one reachable: a
    // pyramid height of 4 gives the range 1 to 5.5 and levels 1 to 5.
    slider->SetRange(1.0f, static_cast<float>(height) + 1.5f);
    slider->SetIncrement(1.0f);
    // The slider is moved only when its value lies outside the current level's interval. At level
    // 3 a value of 3.4 stays where the user left it, while 4.0 is set back to 3.
    const float value = slider->GetValue();
    if (value < static_cast<float>(level) || value >= static_cast<float>(level + 1))
      slider->SetValue(static_cast<float>(level));
  }
  SetMenuLabelText(menu, "resolution_value", std::to_string(level));
}

// Saving needs a locked box that belongs to no selected ROI and is not being resized.
void RoiToolGeneralTab::RefreshButtons(const VoxelProject& project, const RoiMenuState& state) {
  GUIElement* const menu = m_panel.GetMenu();
  const ROIManager& roi = *project.GetROIManager();
  const bool selected = roi.GetSelectedRoiID() != 0;
  SetMenuButtonUsable(menu, "roi_save_button", roi.GetLocked() && !selected && !roi.GetIsResizingMaskOctree());
  SetMenuButtonUsable(menu, "roi_delete_button", state.maskPreview);
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer();
  const bool editPending = renderer != nullptr && renderer->GetMaskEdit().GetMaskEditPending();
  // With nothing selected or previewed as locked while a mask edit is pending, the reset button
  // keeps its state and the delete button follows maskPreview, as set above. Otherwise both are
  // decided below.
  if (!selected && !state.lockedPreview && editPending) return;
  const bool usable = selected || state.lockedPreview;
  SetMenuButtonUsable(menu, "roi_reset_button", usable);
  SetMenuButtonUsable(menu, "roi_delete_button", usable);
}

// Builds one row per ROI from the cloned template. A null manager counts as an empty list, and
// without a template no row is made though the scroll length is still set.
void RoiToolGeneralTab::RebuildRoiList(const ROIManager* roi) {
  GUIElement* const menu = m_panel.GetMenu();
  auto* const list = dynamic_cast<ScrollWindow*>(menu != nullptr ? menu->FindChild("roi_list_container") : nullptr);
  if (list == nullptr) return;
  const ROIManager::RoiMetaList entries = roi != nullptr ? roi->GetRoiList() : ROIManager::RoiMetaList{};
  const GUIElement* const item = m_panel.GetRoiItemTemplate();
  NQ::EventManager* const events = m_panel.GetCore() != nullptr ? m_panel.GetCore()->GetEventManager() : nullptr;
  const int32_t selected = roi != nullptr ? roi->GetSelectedRoiID() : 0;
  for (size_t i = 0; i < entries.size() && item != nullptr; ++i) {
    std::unique_ptr<GUIElement> row = item->Clone();
    row->SetAnchor(kAnchorTop, kUnitPoints, kRowPitch * static_cast<float>(i));
    const int32_t id = entries[i].id;
    if (auto* name = dynamic_cast<Label*>(row->FindChild("item_name"))) name->SetText("<b>" + RoiEntryName(id) + "</b>");
    if (GUIElement* const root = row->FindChild("item_root")) {
      // The id travels as the row's argument; OnProjectAction parses it back into a number for
      // SelectRoi.
      if (auto* widget = dynamic_cast<GUIWidget*>(root)) widget->SetArgument(std::to_string(id));
      root->GetRenderProxy().SetColor(
          GUILoader::GetInstance().GetColorVariable(id == selected ? "Background" : "Transparent"));
      // Renamed last, since the lookup above needs the template's name; the id then makes each
      // row's root distinct.
      root->SetName("item_root_" + std::to_string(id));
    }
    // Listeners are registered while the row is still owned here; AddChild takes it over by move.
    if (events != nullptr) row->RegisterListeners(events, m_panel.HandChannel());
    list->AddChild(std::move(row));
  }
  list->SetInternalLength(kRowPitch * static_cast<float>(entries.size()));
  list->SetDragThreshold(kRoiListDragThreshold);
  list->SetItemSpacing(kRowPitch);
}

void RoiToolGeneralTab::Update(bool) {}

void RoiToolGeneralTab::OnShown() {}
