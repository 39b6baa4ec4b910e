/*
 * Runs the ROI tool's menu panel: it loads the layout, switches between tabs, routes GUI actions
 * to the tab on show and decides when widgets are rewritten. Actions and tab switches mostly just
 * raise m_refreshRequested, and Update turns that flag, or this hand's dirty flag in the ROI
 * manager, into a RefreshMenu. RefreshMenu reads the project state once and hands it to the tabs
 * that m_currentTab selects, so that index has to be right before a rebuild. Projects, ROI
 * managers and renderers are looked up on each use instead of being stored, because projects come
 * and go while the panel stays.
 */
#include "toolchain/components/roitool/roitoolmenuhandler.h"

#include "core.h"
#include "foundation/voxels/maskproofing/maskprooflogger.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/roitool/roitoolgeneraltab.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmaskstab.h"
#include "toolchain/components/roitool/roitoolmeshestab.h"
#include "toolchain/components/roitool/roitoolprooftab.h"
#include "toolchain/components/roitool/roitoolsupervoxels.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/tool.h"

namespace {

// Indexed by the tab constants, so the order must stay General, Masks, Meshes, Proof. The first
// name in a row is both the button's element name and the action that SwitchTab compares with.
constexpr MenuTabNames kRoiMenuTabs[RoiToolMenuHandler::kTabCount] = {
    {"generalTab", "generalTabContent", "GeneralLabel", "General", "<b>General</b>"},
    {"masksTab", "masksTabContent", "MasksLabel", "Masks", "<b>Masks</b>"},
    {"meshesTab", "meshesTabContent", "MeshesLabel", "Meshes", "<b>Meshes</b>"},
    {"2DSegTab", "2DSegTabContent", "2DSegLabel", "Proof", "<b>Proof</b>"}};

// A proofreading session button that can be pressed now, or not.
void SetLoggingButton(GUIElement* menu, const char* name, bool usable) {
  if (GUIElement* const button = menu != nullptr ? menu->FindChild(name) : nullptr) button->SetActive(usable);
  SetMenuElementColor(menu, name, usable ? "AccentDark" : "InactiveButton");
}

}  // namespace

// The tabs get a reference to a handler that is still being constructed, so a tab's constructor
// may store it but should not call back into the panel. The array is filled completely here
// because OnEvent and Update index it without a null check.
RoiToolMenuHandler::RoiToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {
  m_tabs[kGeneralTab] = std::make_unique<RoiToolGeneralTab>(*this);
  m_tabs[kMasksTab] = std::make_unique<RoiToolMasksTab>(*this);
  m_tabs[kMeshesTab] = std::make_unique<RoiToolMeshesTab>(*this);
  m_tabs[kProofTab] = std::make_unique<RoiToolProofTab>(*this);
}

// Defaulted here instead of in the header, so that the unique_ptr members are destroyed where the
// element and tab types are complete.
RoiToolMenuHandler::~RoiToolMenuHandler() = default;

Core* RoiToolMenuHandler::GetCore() const { return GetTool()->GetCore(); }

VoxelProject* RoiToolMenuHandler::CurrentProject() const {
  const Core* const core = GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

ROIManager* RoiToolMenuHandler::CurrentRoi() const {
  VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetROIManager() : nullptr;
}

std::shared_ptr<DenseVoxelRenderer> RoiToolMenuHandler::Renderer() const {
  const VoxelProject* const project = CurrentProject();
  // The project hands out a weak pointer; locking it gives the caller shared ownership, so the
  // renderer stays alive for as long as the caller keeps the result.
  return project != nullptr ? project->GetDVR().lock() : nullptr;
}

VoxelProject* RoiToolMenuHandler::OpenProjectOf(const std::weak_ptr<DenseVoxelRenderer>& bound) const {
  const std::shared_ptr<DenseVoxelRenderer> renderer = bound.lock();
  const Core* const core = GetCore();
  if (renderer == nullptr || core == nullptr) return nullptr;
  // The casts give the list one element type. A null entry or a project of another kind becomes
  // null in the dynamic_cast and is skipped; a project that appears under two roles is simply
  // found at its first one.
  for (BaseProject* const open : {static_cast<BaseProject*>(core->GetCurrentProject()),
                                  static_cast<BaseProject*>(core->GetAttachedProject()), core->GetProject()}) {
    auto* const project = dynamic_cast<VoxelProject*>(open);
    if (project != nullptr && project->GetDVR().lock() == renderer) return project;
  }
  return nullptr;
}

RoiToolLogic* RoiToolMenuHandler::Logic() const { return GetRoiToolLogic(GetTool()); }

uint64_t RoiToolMenuHandler::HandChannel() const {
  return GetTool()->GetIsRight() ? kRightHandChannel : kLeftHandChannel;
}

std::unique_ptr<GUIElement> RoiToolMenuHandler::LoadMenu() {
  if (RoiToolLogic* const logic = Logic()) logic->RefreshState(false, false);
  GUILoader& loader = GUILoader::GetInstance();
  // The row templates are loaded once and reused when LoadMenu runs again; a template that failed
  // to load is tried again next time.
  if (!m_roiItemTemplate) m_roiItemTemplate = loader.LoadDOC("RoiItemTemplate.xml");
  if (!m_maskItemTemplate) m_maskItemTemplate = loader.LoadDOC("MaskItemTemplate.xml");
  std::unique_ptr<GUIElement> root = loader.LoadDOC("RoiToolMenu.xml");
  // Set before the null check and before the calls below, since ResetTabs, ShowTab and RefreshMenu
  // reach the panel through GetMenu. The handler keeps a raw pointer only; ownership goes to the
  // caller with the return value.
  SetMenu(root.get());
  if (!root) return root;
  if (auto* brushes = dynamic_cast<RadioButton*>(root->FindChild("radio_buttons_brush_options")))
    brushes->Build(glm::ivec2(1, 2), 0, {"Sphere", "Cube"}, glm::vec4(-1.0f));
  // Starting positions only. The RefreshMenu below runs with General on show and does not touch
  // the Meshes widgets; the stored smoothness and depth reach these sliders when the Meshes tab is
  // refreshed.
  SetMenuSliderValue(root.get(), "mc_smoothness_slider", 0.0f);
  SetMenuSliderValue(root.get(), "mc_depth_slider", 0.0f);
  SetMenuSliderValue(root.get(), "segmentCompactnessSlider", RoiToolSupervoxels::kDefaultCompactness);
  SetMenuSliderValue(root.get(), "segmentCountSlider", static_cast<float>(RoiToolSupervoxels::kDefaultSegmentCount));
  ShowMenuElement(root.get(), "supervoxelLoadingIcon", false);
  ResetTabs();
  ShowTab(kGeneralTab);
  RefreshMenu();
  return root;
}

std::unique_ptr<GUIElement> RoiToolMenuHandler::LoadMenuCopy() {
  // LoadMenu leaves m_currentTab on General, so the index of the panel that stays in use is saved
  // and put back. Otherwise its actions would go to the wrong tab.
  const int shown = m_currentTab;
  std::unique_ptr<GUIElement> copy = ToolMenuHandler::LoadMenuCopy();
  m_currentTab = shown;
  return copy;
}

void RoiToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // Tab buttons are tried first, which makes them work from whichever tab is on show. What
  // OnAction returns is not used here.
  if (SwitchTab(event.action)) return;
  m_tabs[m_currentTab]->OnAction(event);
}

bool RoiToolMenuHandler::SwitchTab(const std::string& action) {
  for (int tab = 0; tab < kTabCount; ++tab) {
    if (action != kRoiMenuTabs[tab].button) continue;
    // All tabs are reset before one is opened, so two contents are not on show together. The
    // rebuild waits for the next Update, which means OnShown runs while the widgets still hold
    // their earlier values.
    ResetTabs();
    ShowTab(tab);
    m_refreshRequested = true;
    const Core* const core = GetCore();
    // Renaming a mask is offered in torch mode only; without a core the button is hidden as well.
    if (tab == kMasksTab && (core == nullptr || !core->GetTorchMode()))
      ShowMenuElement(GetMenu(), "rename_mask_btn", false);
    m_tabs[tab]->OnShown();
    return true;
  }
  return false;
}

void RoiToolMenuHandler::ResetTabs() { ResetMenuTabs(GetMenu(), kRoiMenuTabs, kTabCount); }

void RoiToolMenuHandler::ShowTab(int tab) {
  OpenMenuTab(GetMenu(), kRoiMenuTabs[tab]);
  m_currentTab = tab;
}

void RoiToolMenuHandler::ReloadProjectDependentMenu() {
  if (RoiToolLogic* const logic = Logic()) logic->ResetInteraction();
}

void RoiToolMenuHandler::MarkOtherMenuDirty() const {
  ROIManager* const roi = CurrentRoi();
  if (roi == nullptr) return;
  if (GetTool()->GetIsRight())
    roi->SetAreMenusDirty(false, true);
  else
    roi->SetAreMenusDirty(true, false);
}

void RoiToolMenuHandler::MarkBothMenusDirty() const {
  if (ROIManager* const roi = CurrentRoi()) roi->SetAreMenusDirty(true, true);
}

// The order matters: without a project the function ends early, so the tab's own Update can count
// on an ROI manager. A dirty flag from the other hand is consumed before a requested rebuild is
// carried out.
void RoiToolMenuHandler::Update(float) {
  for (int tab = 0; tab < kTabCount; ++tab)
    SetMenuElementColor(GetMenu(), kRoiMenuTabs[tab].button, tab == m_currentTab ? "Background" : "Transparent");
  ROIManager* const roi = CurrentRoi();
  if (roi == nullptr) {
    ShowWithoutProject();
    return;
  }
  // Cleared while a project is open, so that the next time there is none the panel is rebuilt once
  // more.
  m_noProjectShown = false;
  SetMenuButtonUsable(GetMenu(), "launch_countdown_button", roi->GetLocked());
  ConsumeMenusDirty(*roi);
  // Copied before the flag is cleared below, because the tab's Update still has to know about the
  // requested rebuild.
  const bool rebuilt = m_refreshRequested;
  if (m_refreshRequested) {
    RefreshMenu();
    m_refreshRequested = false;
  }
  m_tabs[m_currentTab]->Update(rebuilt);
}

void RoiToolMenuHandler::ShowWithoutProject() {
  // The rebuild happens once per stretch without a project, while the check box below is forced
  // off in every frame of it.
  if (!m_noProjectShown) {
    RefreshMenu();
    m_noProjectShown = true;
  }
  if (auto* box = dynamic_cast<CheckBox*>(GetMenu() ? GetMenu()->FindChild("view_mask_colors_checkbox") : nullptr)) {
    box->SetChecked(false);
    box->SetEnabled(false);
  }
}

void RoiToolMenuHandler::ConsumeMenusDirty(ROIManager& roi) {
  std::pair<bool, bool> dirty = roi.GetAreMenusDirty();
  // A reference into the local pair: clearing it changes only this hand's flag, and the write-back
  // passes the other hand's flag on as it was read, so that panel still gets its rebuild.
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (!mine) return;
  RefreshMenu();
  mine = false;
  roi.SetAreMenusDirty(dirty.first, dirty.second);
}

RoiMenuState RoiToolMenuHandler::ReadMenuState() const {
  RoiMenuState state;
  VoxelProject* const project = CurrentProject();
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  if (project == nullptr || project->GetROIManager() == nullptr) return state;
  const ROIManager& roi = *project->GetROIManager();
  // Each flag narrows the one before. With the preview on and a locked ROI that is being resized,
  // maskPreview and lockedPreview are true and lockState is false.
  state.maskPreview = renderer != nullptr && renderer->GetMaskPreviewFlag();
  state.lockedPreview = state.maskPreview && roi.GetLocked();
  state.lockState = state.lockedPreview && !roi.GetIsResizingMaskOctree();
  state.levelFixedState = project->GetOctree() != nullptr && project->GetOctree()->GetIsLevelFixed() && state.maskPreview;
  return state;
}

void RoiToolMenuHandler::EmptyRoiList() {
  auto* const list = dynamic_cast<ScrollWindow*>(GetMenu() ? GetMenu()->FindChild("roi_list_container") : nullptr);
  if (list == nullptr) return;
  // The rows are registered as listeners, so they are unregistered before they are deleted;
  // otherwise events could still be sent to rows that no longer exist.
  list->ForEachChild([](GUIElement* item) { item->UnregisterListeners(); });
  list->DeleteChildren();
}

void RoiToolMenuHandler::RefreshMenu() {
  const RoiMenuState state = ReadMenuState();
  if (auto* scene = dynamic_cast<RoiToolScene*>(GetTool()->GetScene())) scene->RefreshReadout(true, true);
  // The ROI rows go on each rebuild, whichever tab is on show. General refreshes itself (0) and
  // Masks refreshes Masks, then General (1); Meshes (2) and Proof (3) refresh only themselves.
  EmptyRoiList();
  if (m_currentTab == kMasksTab) m_tabs[kMasksTab]->Refresh(state);
  if (m_currentTab >= kMeshesTab) m_tabs[m_currentTab]->Refresh(state);
  if (m_currentTab <= kMasksTab) m_tabs[kGeneralTab]->Refresh(state);
}

void RoiToolMenuHandler::UpdateLoggingButtons(int state) {
  // Checked before a button is touched, so an unknown state leaves the three as they were. A
  // paused session, for example, makes start and stop usable and pause not.
  if (state != MaskProofLogger::kRunning && state != MaskProofLogger::kPaused && state != MaskProofLogger::kIdle) {
    LOG_WARNING("Encountered unknown session state value in RoiToolMenuHandler::UpdateLoggingButtons()");
    return;
  }
  GUIElement* const menu = GetMenu();
  SetLoggingButton(menu, "start_logging_button", state != MaskProofLogger::kRunning);
  SetLoggingButton(menu, "stop_logging_button", state != MaskProofLogger::kIdle);
  SetLoggingButton(menu, "pause_logging_button", state == MaskProofLogger::kRunning);
}
