/*
 * Runs the cut-plane menu of one hand: GUI actions become stored settings, changes to the projects
 * and calls on the tool's CutPlane, and the refresh functions write the stored state back into the
 * widgets. OnEvent tries the tab buttons first and then hands the action to the open tab's
 * handler. A change that the other hand's menu also shows raises that hand's flag in the cut-plane
 * manager, a pair of (right, left), while m_needsRefresh serves this menu. Update polls both and
 * rebuilds the widgets. LoadMenu has to run before there are widgets to fill.
 */
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "toolchain/components/cutplanetool/cutplane.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/components/handsettings.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/tool.h"
#include "toolchain/toolconstants.h"

namespace {

// Indexed by tab number, so the order must match the handler's tab constants. The button names
// double as the actions that HandleTab compares.
constexpr MenuTabNames kCutPlaneTabs[CutPlaneToolMenuHandler::kTabCount] = {
    {ToolConstants::kCutPlaneTabButtons[0], ToolConstants::kCutPlaneTabContents[0], "SettingsLabel", "Settings", "<b>Settings</b>"},
    {ToolConstants::kCutPlaneTabButtons[1], ToolConstants::kCutPlaneTabContents[1], "CutsLabel", "Cuts", "<b>Cuts</b>"}};

// Brings colour channels from 0 ... 255 to 0 ... 1; 255 times this is 1 to within float precision.
constexpr float kCutPlaneColorScale = 0.003921569f;
// The multiplayer client's and the narration player's state while a room
// or a narration drives the shared state.
constexpr uint32_t kCutPlaneSharedState = 2;

// A plane index in decimal, or -1 for anything else.
int CutPlaneArgumentIndex(const std::string& argument) {
  int index = -1;
  const char* const end = argument.data() + argument.size();
  const auto [last, error] = std::from_chars(argument.data(), end, index);
  // The whole text must be consumed, so "3" gives 3 while "3a", "10" and "-1" give -1, as does a
  // number too large for int.
  const bool decimal = error == std::errc() && last == end && !argument.empty();
  return decimal && index >= 0 && index < CutPlane::kPlaneCount ? index : -1;
}

std::string FormatCutPlaneNumber(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

CutPlaneToolMenuHandler::CutPlaneToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

CutPlaneToolMenuHandler::~CutPlaneToolMenuHandler() = default;

VoxelProject* CutPlaneToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// The cut list and the selected plane are read from this project, whereas the slab width range and
// the orthogonal patches come from the current one. Both lookups can give null, which callers
// check.
VoxelProject* CutPlaneToolMenuHandler::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

bool CutPlaneToolMenuHandler::IsRightHand() const { return GetTool()->GetIsRight(); }

// Looked up at each use and not cached; callers test the result for null.
CutPlane* CutPlaneToolMenuHandler::Logic() const { return GetTool()->GetComponent<CutPlane>(); }

std::unique_ptr<GUIElement> CutPlaneToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("CutPlaneToolMenu.xml");
  // The tab and refresh helpers work through GetMenu(), so the menu is set before they run. The
  // handler keeps a plain pointer while ownership goes to the caller.
  SetMenu(root.get());
  if (!root) return root;
  // Loaded with the menu, not with the handler: building a GUI tree needs
  // the GL context that showing the menu has, and most handlers (the other
  // users' tools among them) never show one.
  if (!m_itemTemplate) m_itemTemplate = GUILoader::GetInstance().LoadDOC("CutPlaneItemTemplate.xml");
  ResetTabs();
  OpenTab(kSettingsTab);
  RefreshMenu();
  return root;
}

void CutPlaneToolMenuHandler::ResetTabs() {
  ResetMenuTabs(GetMenu(), kCutPlaneTabs, static_cast<int>(std::size(kCutPlaneTabs)));
}

// The tab must be a valid index into kCutPlaneTabs; nothing checks it here. Callers run ResetTabs
// first.
void CutPlaneToolMenuHandler::OpenTab(int tab) {
  OpenMenuTab(GetMenu(), kCutPlaneTabs[tab]);
  m_currentTab = tab;
}

// Returns true when the action was a tab button, which tells OnEvent to look no further.
bool CutPlaneToolMenuHandler::HandleTab(const std::string& action) {
  for (int tab = 0; tab < kTabCount; ++tab) {
    if (action != kCutPlaneTabs[tab].button) continue;
    ResetTabs();
    OpenTab(tab);
    m_needsRefresh = true;
    return true;
  }
  return false;
}

void CutPlaneToolMenuHandler::MarkOtherHandMenu() const {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetCutPlaneManager() == nullptr) return;
  // Replaces the whole pair, so this hand's own flag ends up false; its menu is refreshed through
  // m_needsRefresh or by a direct RefreshMenu instead.
  project->GetCutPlaneManager()->SetAreMenusDirty(IsRightHand() ? std::pair{false, true} : std::pair{true, false});
}

void CutPlaneToolMenuHandler::Mark() {
  m_needsRefresh = true;
  MarkOtherHandMenu();
}

// Unlike Mark, this raises the flags of both hands, whatever `changed` says.
void CutPlaneToolMenuHandler::MarkCutsChanged(bool changed) {
  m_needsRefresh = changed;
  VoxelProject* const project = CurrentProject();
  if (project != nullptr && project->GetCutPlaneManager() != nullptr)
    project->GetCutPlaneManager()->SetAreMenusDirty({true, true});
}

void CutPlaneToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (HandleTab(event.action)) return;
  // Actions are read only against the open tab, so a name that belongs to the other tab does
  // nothing.
  if (m_currentTab == kSettingsTab)
    HandleSettings(event);
  else
    HandleCuts(event);
}

void CutPlaneToolMenuHandler::HandleSettings(const NQ::BasicEvents::GUIAction& event) {
  const std::string& action = event.action;
  VoxelProject* const project = CurrentProject();
  if (action == "slab_clipping") {
    SetHandBoolSetting("useSlabClipping", IsRightHand(), event.state);
    // Keeps the radial menu's slab item in step with the checkbox.
    if (CutPlane* const logic = Logic()) logic->SetSlabClippingItem(event.state);
  } else if (action == "head_slab") {
    const Core* const core = GetTool()->GetCore();
    if (BaseProject* const main = core != nullptr ? core->GetProject() : nullptr) {
      // The main project has one head slab, which belongs to one hand at a time. Switching it on
      // here takes it from the other hand, whose checkbox clears in its next Update.
      main->GetSlabManager()->SetIsEnabled(event.state);
      main->GetSlabManager()->SetIsRightHand(IsRightHand());
    }
  } else if (action == "slab_width") {
    if (project == nullptr) return;
    // Stored as it comes: RefreshSettings has already given the slider the project's limits.
    // SetSlabWidth clamps for callers that pass a free value.
    SetHandFloatSetting("slabWidth", IsRightHand(), event.value);
    ShowSlabWidth(event.value);
  } else if (action == "data_patch") {
    SetHandBoolSetting("showPatch", IsRightHand(), event.state);
  } else if (action == "orthogonal_patches") {
    if (project == nullptr) return;
    // This is the project's state and not a per-hand setting, so the other hand's menu has to be
    // told.
    project->GetOctree()->EnableOrthogonalPatches(event.state);
    Mark();
  } else if (action == "cut_patch_size") {
    SetHandFloatSetting("slicePatchSize", IsRightHand(), event.value);
    SetMenuLabelText(GetMenu(), "patch_size_value", FormatCutPlaneNumber("%.3f", event.value));
  } else if (action == "snap_to_axis") {
    // Only the stored setting changes here. CutPlane receives it when RefreshSettings calls
    // SetSnapNormal, which is why both menus are marked.
    ConfigManager::SetBoolVariable("snapToAxis", event.state);
    Mark();
  } else if (action == "cutplane_angle_offset") {
    SetAngleOffset(event.value);
  } else if (action == "volaction_cutMesh") {
    ConfigManager::SetBoolVariable("cutMesh", event.state);
    if (MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient())
      client->UpdateCutMeshes(event.state);
  } else if (action == "cutSWC") {
    ConfigManager::SetBoolVariable("cutSWC", event.state);
  }
}

// Whole degrees only, halves away from zero, so that what is stored, sent
// to the room and shown agree.
void CutPlaneToolMenuHandler::SetAngleOffset(float value) {
  // 12.5 becomes 13 and -12.5 becomes -13; the cast to int for the label then loses nothing.
  const float angle = std::round(value);
  ConfigManager::SetFloatVariable("cutplaneAngleOffset", angle);
  if (MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient())
    client->UpdateCutplaneAngleOffset(angle);
  SetMenuLabelText(GetMenu(), "cutplane_angle_offset_value", std::to_string(static_cast<int>(angle)));
  VoxelProject* const main = MainProject();
  if (CurrentProject() == nullptr || main == nullptr || main->GetCutPlaneManager() == nullptr) return;
  // Reads the pair and raises only the other hand's flag, so a refresh still pending for this hand
  // is kept, unlike in MarkOtherHandMenu.
  std::pair<bool, bool> flags = main->GetCutPlaneManager()->GetAreMenusDirty();
  (IsRightHand() ? flags.second : flags.first) = true;
  main->GetCutPlaneManager()->SetAreMenusDirty(flags);
}

void CutPlaneToolMenuHandler::HandleCuts(const NQ::BasicEvents::GUIAction& event) {
  // Handled before the argument is parsed, because this checkbox concerns no single plane and
  // needs no index.
  if (event.action == "show_all") {
    ConfigManager::SetBoolVariable("showAllPlanes", event.state);
    if (CutPlane* const logic = Logic()) logic->SetShowAll(event.state);
    Mark();
    return;
  }
  // AddCutRow wrote the plane's index into the row and its delete button as their argument.
  const int index = CutPlaneArgumentIndex(event.argument);
  if (index < 0) return;
  if (event.action == "select_cut") {
    if (VoxelProject* const main = MainProject()) {
      main->GetOctree()->SelectCutplaneIndex(index);
      Mark();
    }
  } else if (event.action == "delete_cut_item") {
    DeleteCut(index);
  }
}

// The colour of the removed plane goes to the back, so the planes after it
// keep theirs as they move down.
void CutPlaneToolMenuHandler::DeleteCut(int index) {
  VoxelProject* const project = CurrentProject();
  VoxelProject* const main = MainProject();
  if (project == nullptr || main == nullptr) return;
  if (project->GetCutPlaneManager() != nullptr) project->GetCutPlaneManager()->MoveColorToBack(index);
  // Taken before the removal, so that it can be compared with `index` in the numbering the user
  // clicked on.
  const int selected = project->GetOctree()->GetCutplaneIndex();
  main->GetOctree()->RemoveCutplane(index);
  if (MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient()) {
    // The list is fetched after the removal and sent whole, since later planes change their index.
    // The key frame below likewise has to follow the removal to record the new cuts.
    std::vector<glm::vec4> planes = project->GetOctree()->GetCutPlaneList();
    client->UpdateCutplanes(planes);
  }
  if (CutPlane* const logic = Logic()) logic->StoreKeyFrame();
  // When the selected plane itself goes, the selection falls back to the first slot.
  if (index == selected) main->GetOctree()->SelectCutplaneIndex(0);
  // Rebuilt at once and not on the next Update, because the old rows still carry indices from
  // before the removal.
  RefreshMenu();
  MarkOtherHandMenu();
}

void CutPlaneToolMenuHandler::SetSlabWidth(float width) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  const ProjectIO::Project file = project->GetProjectFile();
  const SlabWidthRange range = SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize());
  // If the smallest voxel side exceeds the upper limit, the upper limit wins: one voxel of side 1
  // gives 1 and about 0.35, so the width is 0.35. std::clamp would be undefined for such a range.
  const float clamped = std::min(std::max(width, range.lowest), range.highest);
  SetMenuSliderValue(GetMenu(), "slab_width_slider", clamped);
  ShowSlabWidth(clamped);
  SetHandFloatSetting("slabWidth", IsRightHand(), clamped);
}

void CutPlaneToolMenuHandler::ShowSlabWidth(float width) const {
  const VoxelProject* const project = CurrentProject();
  const std::string unit = project != nullptr ? project->GetProjectFile().GetVoxelUnit() : std::string();
  SetMenuLabelText(GetMenu(), "slab_width_value", SlabWidthText(width, unit));
}

// Changes only the widget, for a switch made outside the menu; the setting is not written here.
// SetPatchCheckbox works alike.
void CutPlaneToolMenuHandler::SetSlabClippingCheckbox(bool checked) {
  SetMenuCheckBox(GetMenu(), "slab_clipping_checkbox", checked);
}

void CutPlaneToolMenuHandler::SetPatchCheckbox(bool checked) {
  SetMenuCheckBox(GetMenu(), "show_patch_checkbox", checked);
}

void CutPlaneToolMenuHandler::RefreshMenu() {
  RefreshCutList();
  RefreshSettings();
}

void CutPlaneToolMenuHandler::RefreshCutList() {
  GUIElement* const container = GetMenu() != nullptr ? GetMenu()->FindChild("cut_list_container") : nullptr;
  if (container == nullptr) return;
  // Listeners go before the rows do, so that the event manager is not left with registrations for
  // deleted elements.
  container->ForEachChild([](GUIElement* child) { child->UnregisterListeners(); });
  container->DeleteChildren();
  SetMenuCheckBox(GetMenu(), "show_all_checkbox", ConfigManager::GetBoolVariable("showAllPlanes"));
  VoxelProject* const main = MainProject();
  if (CurrentProject() == nullptr || main == nullptr) return;
  const std::vector<glm::vec4> planes = main->GetOctree()->GetCutPlaneList();
  // Empty slots get no row, but the others keep their slot number: with planes 0 and 2 in use, the
  // rows read #0 and #2.
  for (size_t i = 0; i < planes.size(); ++i)
    if (planes[i] != glm::vec4(0.0f)) AddCutRow(*container, static_cast<int>(i), *main);
  if (auto* list = dynamic_cast<ScrollWindow*>(container)) {
    // The length counts all slots, matching AddCutRow, which places a row by its slot number and
    // so leaves a gap for an empty one.
    list->SetInternalLength(kCutRowPitch * static_cast<float>(planes.size()));
    list->SetDragThreshold(kCutListDragThreshold);
    list->SetItemSpacing(kCutRowPitch);
  }
}

void CutPlaneToolMenuHandler::AddCutRow(GUIElement& container, int index, VoxelProject& main) {
  // Without the template the list simply stays empty.
  if (!m_itemTemplate) return;
  std::unique_ptr<GUIElement> item = m_itemTemplate->Clone();
  item->ClearAnchors();
  item->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  item->AddAnchor(kAnchorTop, kUnitPoints, kCutRowPitch * static_cast<float>(index));
  item->AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
  item->AddAnchor(kAnchorHeight, kUnitPoints, kCutRowPitch);
  const std::string argument = std::to_string(index);
  for (const char* name : {"item_root", "delete_item"})
    if (auto* widget = dynamic_cast<GUIWidget*>(item->FindChild(name))) widget->SetArgument(argument);
  SetMenuLabelText(item.get(), "item_name", "<b>#" + argument + "</b>");
  if (GUIElement* const colour = item->FindChild("item_color")) {
    // Without a manager the swatch is white: 255 in each channel, scaled down to 1 below.
    const glm::vec4 rgba = main.GetCutPlaneManager() != nullptr ? main.GetCutPlaneManager()->GetColor(index)
                                                                : glm::vec4(255.0f);
    colour->GetRenderProxy().SetColor(rgba * kCutPlaneColorScale);
  }
  GUIElement* const root = item->FindChild("item_root");
  if (root != nullptr) {
    if (index == main.GetOctree()->GetCutplaneIndex())
      root->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("Background"));
    // Renamed last, since the lookups above need the template's name. Each row then has a name of
    // its own, such as "item_root_3".
    root->SetName("item_root_" + argument);
  }
  // Has to come before the row is moved into the container, after which `item` is null. The
  // category ties the row's events to this hand's menu.
  if (NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager())
    item->RegisterListeners(events, IsRightHand() ? MenuStateMachine::kRightToolMenuCategory
                                                  : MenuStateMachine::kLeftToolMenuCategory);
  container.AddChild(std::move(item));
}

bool CutPlaneToolMenuHandler::SharedCutMeshesApply() const {
  const Core* const core = GetTool()->GetCore();
  // This check also protects SharedCutMeshes, which reads the world state without testing it.
  if (core == nullptr || core->GetWorldState() == nullptr) return false;
  // The room, or a narration being played back, leads.
  const MultiplayerClient* const client = core->GetMultiplayerClient();
  const NarrationPlayer* const narration = core->GetNarrationPlayer();
  return (client != nullptr && client->GetState() == kCutPlaneSharedState) ||
         (narration != nullptr && narration->GetState() == NarrationPlayer::Playing);
}

// Call only after SharedCutMeshesApply has returned true; neither the core nor the world state is
// checked here.
bool CutPlaneToolMenuHandler::SharedCutMeshes() const {
  return GetTool()->GetCore()->GetWorldState()->GetField<uint8_t>(StateSync::GlobalStateRecord::CutMeshes) != 0;
}

void CutPlaneToolMenuHandler::RefreshSettings() {
  GUIElement* const menu = GetMenu();
  const bool right = IsRightHand();
  SetMenuCheckBox(menu, "slab_clipping_checkbox", GetHandBoolSetting("useSlabClipping", right));
  SetMenuCheckBox(menu, "cutSWC", ConfigManager::GetBoolVariable("cutSWC"));
  SetMenuCheckBox(menu, "check_cutMesh",
                  SharedCutMeshesApply() ? SharedCutMeshes() : ConfigManager::GetBoolVariable("cutMesh"));
  VoxelProject* const project = CurrentProject();
  if (project != nullptr) {
    const ProjectIO::Project file = project->GetProjectFile();
    const SlabWidthRange range = SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize());
    const float stored = GetHandFloatSetting("slabWidth", right);
    // The stored width may come from a project of another size. It is fitted to this one and
    // written back only when that changed it.
    const float width = std::min(std::max(stored, range.lowest), range.highest);
    if (width != stored) SetHandFloatSetting("slabWidth", right, width);
    // The limits are set before the value, so that the slider takes the value against this
    // project's range and not the previous one's.
    SetMenuSliderRange(menu, "slab_width_slider", range.lowest, range.highest);
    SetMenuSliderValue(menu, "slab_width_slider", width);
    ShowSlabWidth(width);
  }
  SetMenuCheckBox(menu, "show_patch_checkbox", GetHandBoolSetting("showPatch", right));
  SetMenuCheckBox(menu, "orthogonal_patch_checkbox",
                  project != nullptr && project->GetOctree()->GetIsOrthogonalPatchesEnabled());
  const float patchSize = GetHandFloatSetting("slicePatchSize", right);
  SetMenuSliderValue(menu, "patch_size_slider", patchSize);
  SetMenuLabelText(menu, "patch_size_value", FormatCutPlaneNumber("%.3f", patchSize));
  const float angle = ConfigManager::GetFloatVariable("cutplaneAngleOffset");
  SetMenuSliderValue(menu, "cutplane_angle_offset_slider", angle);
  SetMenuLabelText(menu, "cutplane_angle_offset_value", std::to_string(static_cast<int>(angle)));
  const bool snap = ConfigManager::GetBoolVariable("snapToAxis");
  SetMenuCheckBox(menu, "snap_to_axis_checkbox", snap);
  // This is how the snap setting reaches the tool, so each hand picks it up when its own menu
  // refreshes.
  if (CutPlane* const logic = Logic()) logic->SetSnapNormal(snap);
}

void CutPlaneToolMenuHandler::Update(float) {
  for (int tab = 0; tab < kTabCount; ++tab)
    SetMenuElementColor(GetMenu(), kCutPlaneTabs[tab].button, tab == m_currentTab ? "Background" : "Transparent");
  const Core* const core = GetTool()->GetCore();
  BaseProject* const main = core != nullptr ? core->GetProject() : nullptr;
  if (main == nullptr) {
    // Refreshes once when the main project is gone and not on each frame; the latch is released as
    // soon as there is a project again. A pending m_needsRefresh waits until then, because of the
    // early return.
    if (!m_refreshedWithoutProject) RefreshMenu();
    m_refreshedWithoutProject = true;
    return;
  }
  const HeadSlabManager& slab = *main->GetSlabManager();
  // Polled on each update, since the other hand's menu can take the head slab over. It shows as
  // checked only for the hand that holds it.
  SetMenuCheckBox(GetMenu(), "head_slab_checkbox", slab.GetIsEnabled() && slab.GetIsRightHand() == IsRightHand());
  m_refreshedWithoutProject = false;
  if (main->GetCutPlaneManager() != nullptr) {
    std::pair<bool, bool> flags = main->GetCutPlaneManager()->GetAreMenusDirty();
    // A reference into the local copy of the pair: clearing it leaves the other hand's flag for
    // that hand's menu, and takes effect only when the pair is written back through the current
    // project.
    bool& mine = IsRightHand() ? flags.first : flags.second;
    if (mine) {
      RefreshMenu();
      mine = false;
    }
    VoxelProject* const project = CurrentProject();
    if (project != nullptr && project->GetCutPlaneManager() != nullptr) project->GetCutPlaneManager()->SetAreMenusDirty(flags);
  }
  if (m_needsRefresh) {
    RefreshMenu();
    m_needsRefresh = false;
  }
  // While a remote state is in force the checkbox follows the shared value on each update, without
  // waiting for a refresh and without touching the stored "cutMesh".
  if (SharedCutMeshesApply() && core->GetWorldState()->GetIsRemoteState())
    SetMenuCheckBox(GetMenu(), "check_cutMesh", SharedCutMeshes());
}
