/*
 * Maps controller buttons to ROI work: drawing and resizing the box, painting, probing, merging
 * and deleting masks, and filling the radial menu. The ROI manager's locked and resizing flags
 * decide which applies: locked without resizing means mask editing, resizing means box editing,
 * and with neither a trigger press can start a quick ROI. A press begins an action and the release
 * finishes it, by committing a box, adopting a probed mask or locking the ROI. Locking and
 * unlocking also swap the octree between its cached resolution and the fixed level 0 used for box
 * work.
 */
#include "toolchain/components/roitool/roitoollogic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/components/radialmenubase.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using RoiButton = NQ::VR::IController::Button;

// The order is part of the contract: Init stores texture i in m_icons[i], and the radial menu
// picks entries through the icon constants.
constexpr const char* kRoiIconFiles[] = {"paint.pvr", "new.pvr",   "lock.pvr",            "unlock.pvr",
                                         "trash.pvr", "color_picker.pvr", "merge.pvr", "x.pvr"};
constexpr int kRoiRadialSelect = 2;
constexpr uint64_t kRoiGuiActionCategory = 1;
constexpr float kRoiPulseLight = 1.0f;
constexpr float kRoiPulseStrong = 2.0f;
constexpr float kRoiMinimumProbeRadius = 0.5f;
constexpr const char* kRoiDeleteWarning = "This mode deletes entire masks; this cannot be undone.";
constexpr const char* kRoiSavingRefusal = "Saving mask blocks; please wait and try again soon.";
constexpr const char* kRoiNoUnusedMasks = "No unused masks found.";

// The mask-edit flag bits of a room stroke.
constexpr uint32_t kRoiStrokeEditCurrent = 0x10000;
// The stroke flags start above bit 15, because the low 16 bits hold the mask id.
constexpr uint32_t kRoiStrokeErase = 0x20000;
constexpr uint32_t kRoiStrokeBlank = 0x100000;
constexpr uint32_t kRoiStrokeCutPlanes = 0x200000;
constexpr uint32_t kRoiStrokeOverwriteOnly = 0x400000;
constexpr uint32_t kRoiStrokeFlat = 0x800000;

void ShowRoiText(const Core* core, const char* text, int ms) {
  if (HUD* const hud = core != nullptr ? core->GetHUD() : nullptr) hud->ShowText(text, ms, true);
}

}  // namespace

// Static, so the tools of both hands share it. While it is true, button events do not rebuild the
// radial menu and ProbeTarget refuses probes. Constructing any RoiToolLogic clears it.
bool RoiToolLogic::s_surfaceReviewPending = false;

int RoiToolLogic::TypeId() { return ComponentTypeIdOf<RoiToolLogic>(); }

RoiToolLogic::RoiToolLogic(Tool* tool) : ToolComponent(tool) { s_surfaceReviewPending = false; }

RoiToolLogic::~RoiToolLogic() = default;

// Gives null for a null tool, so callers can pass a tool lookup straight in.
RoiToolLogic* GetRoiToolLogic(const Tool* tool) {
  return tool != nullptr ? tool->GetComponent<RoiToolLogic>() : nullptr;
}

HexaRadialMenuComponent* GetHexaRadialMenuComponent(const Tool* tool) {
  return tool != nullptr ? tool->GetComponent<HexaRadialMenuComponent>() : nullptr;
}

// Textures are loaded only with a current GL context; without one the icons stay unset and the
// rest of the setup still runs. The callbacks must be assigned before the first trigger press in
// mask mode, since that path calls them without a check.
void RoiToolLogic::Init(const pugi::xml_node&) {
  if (HasCurrentGLContext()) {
    for (int icon = 0; icon < kIconCount; ++icon)
      m_icons[icon] = NQ::TextureManager::GetInstance().GetTexture(kRoiIconFiles[icon], true);
  }
  m_sceneMode = kSceneNothing;
  m_maskLayerHiddenByGesture = false;
  m_onProbe = [this] { ProbeMask(); };
  m_onMerge = [this] { MergeStep(); };
  m_onResetProbe = [this] { ResetProbe(); };
  m_onDelete = [this] { DeleteStep(); };
}

// Looked up on each call rather than stored, because the current project can change while the tool
// lives. A non-null result also implies that the tool has a core.
VoxelProject* RoiToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

ROIManager* RoiToolLogic::CurrentRoi() const {
  VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetROIManager() : nullptr;
}

// Locks the project's weak reference. Callers keep the returned pointer for as long as they use
// the renderer, and must handle null.
std::shared_ptr<DenseVoxelRenderer> RoiToolLogic::Renderer() const {
  VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetDVR().lock() : nullptr;
}

// Null when the tool's scene is of another type.
RoiToolScene* RoiToolLogic::RoiScene() const { return dynamic_cast<RoiToolScene*>(GetTool()->GetScene()); }

bool RoiToolLogic::GetHand() const { return GetTool()->GetIsRight(); }

NQ::VR::IControllerPtr RoiToolLogic::OtherController() const {
  const DefaultToolDevices* const devices = GetToolDevicesComponent(GetTool());
  return devices != nullptr ? devices->GetOtherHandController() : nullptr;
}

// Finds the same component on the tool active in the other hand. The result is null when there is
// no second controller, when the toolchain is gone, or when that tool has no such component.
RoiToolLogic* RoiToolLogic::OtherHandLogic() const {
  const NQ::VR::IControllerPtr other = OtherController();
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  if (!other || toolchain == nullptr) return nullptr;
  const std::shared_ptr<Tool> tool = toolchain->GetActiveToolForController(other);
  RoiToolLogic* const logic = GetRoiToolLogic(tool.get());
  // Never returns this object, so a caller cannot mistake its own state for the other hand's.
  return logic != this ? logic : nullptr;
}

bool RoiToolLogic::OtherHandBusy() const {
  const RoiToolLogic* const other = OtherHandLogic();
  return other != nullptr && other->IsBusyWithHandle();
}

void RoiToolLogic::Pulse(const NQ::VR::IControllerPtr& controller, float strength) const {
  if (controller) controller->SetHapticPulse(strength, 0);
}

// Mask editing and box editing exclude each other: this one requires that no resize is running,
// and IsBoxEditing accepts a locked ROI only during a resize.
bool RoiToolLogic::IsMaskEditing(const ROIManager& roi) const {
  return roi.GetLocked() && !roi.GetIsResizingMaskOctree();
}

// Besides a resize, an unlocked ROI counts as box editing while the renderer's preview flag is
// set; that is the state in which a new box can be drawn.
bool RoiToolLogic::IsBoxEditing(const ROIManager& roi) const {
  if (roi.GetIsResizingMaskOctree()) return true;
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  return !roi.GetLocked() && renderer != nullptr && renderer->GetMaskPreviewFlag();
}

bool RoiToolLogic::IsMaskPreviewEnabled() const {
  VoxelProject* const project = CurrentProject();
  return project != nullptr && project->GetOctree() != nullptr && project->GetOctree()->GetIsMaskPreviewEnabled();
}

// Announces the preview state as a GUI action through the menu machine's event manager. The marker
// in its value field accompanies each action sent from here. Without a menu machine nothing is
// sent.
void RoiToolLogic::PublishMaskPreview(bool state) const {
  const Core* const core = GetTool()->GetCore();
  const MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  NQ::EventManager* const events = machine != nullptr ? machine->GetEventManager() : nullptr;
  if (events == nullptr) return;
  NQ::BasicEvents::GUIAction action;
  action.action = "show_mask_octree";
  action.state = state;
  action.value = kQuickRoiMarker;
  events->Publish(action, kRoiGuiActionCategory);
}

// Returns true when the press is used up here. Without a project and its ROI manager, no button is
// claimed.
bool RoiToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                 NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr) return false;
  switch (button) {
    case RoiButton::Trigger:
      PressTrigger(controller, *project, *roi);
      return true;
    case RoiButton::Touchpad:
      // Filled, then left to the radial menu below, which opens on the
      // same press.
      if (!s_surfaceReviewPending) BuildRadialMenu();
      return false;
    case RoiButton::Grip:
      // Grip erases only in paint mode; in the other modes the press is claimed without effect.
      if (roi->GetMaskEditMode() == kPaintMode) {
        m_erasing = true;
        Pulse(GetTool()->GetController(), kRoiPulseStrong);
      }
      return true;
    default:
      return false;
  }
}

// Tests mask editing first, then box editing. Only when neither applies and the mask preview is
// off does the press start a quick ROI at the controller tip.
void RoiToolLogic::PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project, ROIManager& roi) {
  m_triggerHeld = true;
  if (IsMaskEditing(roi)) {
    PressTriggerInMaskMode(roi, project);
  } else if (IsBoxEditing(roi)) {
    PressTriggerInBoxMode(controller, roi);
  } else if (!IsMaskPreviewEnabled()) {
    StartQuickRoi(GetControllerTipPositionInProject(controller));
    PublishMaskPreview(true);
  }
}

// Runs the press for the current edit mode. Painting only pulses here, with m_triggerHeld already
// set by PressTrigger; the other modes start a probe or a dilation.
void RoiToolLogic::PressTriggerInMaskMode(ROIManager& roi, VoxelProject& project) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  switch (roi.GetMaskEditMode()) {
    case kPaintMode:
      Pulse(GetTool()->GetController(), kRoiPulseLight);
      break;
    case kSelectMode:
      m_onProbe();
      // A selection is a single probe per press, so the trigger no longer counts as held.
      m_triggerHeld = false;
      break;
    case kMergeMode:
      // Merging takes two presses. The first finds no picked id and probes for one; once an id
      // other than 0 is stored, the next press probes for the second mask and merges.
      if (renderer != nullptr && renderer->GetMaskEdit().GetFirstPickedMaskID() != 0)
        m_onMerge();
      else
        m_onProbe();
      break;
    case kDeleteMode:
      m_onDelete();
      break;
    case kDilateMode:
      // Dilation is switched on here and off again in ReleaseTrigger.
      project.DilateMasks(true);
      break;
    default:
      break;
  }
}

// Either grabs the handle highlighted for this hand or begins a new box. Nothing happens while the
// other hand is busy with a handle, so one hand at a time changes the box.
void RoiToolLogic::PressTriggerInBoxMode(const NQ::VR::IControllerPtr& controller, ROIManager& roi) {
  if (OtherHandBusy()) return;
  m_boxAnchor = GetControllerTipPositionInProject(controller);
  const bool hand = GetHand();
  const int corner = roi.GetHighlightedCornerIndex(hand);
  const int edge = roi.GetHighlightedEdgeIndex(hand);
  // An index of -1 means no highlight. When a corner and an edge are both highlighted, the corner
  // wins.
  if (corner >= 0 || edge >= 0) {
    if (corner >= 0)
      m_draggingCorner = true;
    else
      m_draggingEdge = true;
    // The other hand loses its highlight and its near-handle state, so it does not appear to hold
    // a handle during this drag.
    if (RoiToolLogic* const other = OtherHandLogic()) other->m_nearHandle = false;
    roi.HighlightEdge(-1, !hand);
    roi.HighlightCorner(-1, !hand);
    Pulse(controller, kRoiPulseStrong);
    return;
  }
  // A new box is begun only when none is drawn and the ROI is unlocked. It starts with both
  // corners at the anchor, thus with no size, and CommitBox sets the far corner on release.
  if (!roi.GetLocked() && !roi.GetIsRoiDrawn()) {
    m_drawingBox = true;
    m_boxChanged = false;
    roi.SetRoiBB(m_boxAnchor, m_boxAnchor, true);
  }
}

// Only trigger and grip have a release action; other buttons are left unclaimed.
bool RoiToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                   NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr) return false;
  if (button == RoiButton::Trigger) return ReleaseTrigger(controller, *project, *roi);
  if (button == RoiButton::Grip) return ReleaseGrip(controller, other, *roi);
  return false;
}

// Ends whatever the press started. The histogram and colocalisation are requested on each release,
// before the mode is considered. Mask editing returns early; past that point a locked ROI is one
// that is being resized.
bool RoiToolLogic::ReleaseTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project, ROIManager& roi) {
  m_triggerHeld = false;
  project.CreateHistogram();
  project.CalculateColoc();
  if (IsMaskEditing(roi)) {
    Pulse(GetTool()->GetController(), kRoiPulseLight);
    const int mode = roi.GetMaskEditMode();
    // After a selection the volume count is turned off, as no voxels changed; in the other modes
    // it is turned on.
    RefreshState(true, mode == kSelectMode);
    if (mode == kDilateMode) project.DilateMasks(false);
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    // The test relies on the numbering of the modes from kSelectMode to kDeleteMode. A mode added
    // between them would also adopt the probed id.
    if (mode >= kSelectMode && mode <= kDeleteMode && renderer != nullptr) {
      const uint16_t id = renderer->GetMaskEdit().GetFirstPickedMaskID();
      // An id of 0 means that nothing was picked. A picked id that is already current is skipped,
      // which avoids marking the menus dirty for nothing.
      if (id != 0 && id != roi.GetMaskID()) {
        project.SetMaskID(id, false);
        roi.SetAreMenusDirty(true, true);
      }
    }
    return true;
  }
  // Both drags end here, whichever handle was held.
  m_draggingCorner = m_draggingEdge = false;
  const bool locked = roi.GetLocked();
  const bool resizing = roi.GetIsResizingMaskOctree();
  // Three cases remain: a resize refreshes the readout, an unlocked ROI without a preview is
  // locked and returns at once, and an unlocked one with a preview goes straight on to commit its
  // box.
  if (locked && resizing) {
    RefreshState(true, false);
  } else if (!locked && !resizing && !IsMaskPreviewEnabled()) {
    const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
    OctreeDriver* const octree = project.GetOctree();
    if (renderer != nullptr && renderer->GetMaskPreviewFlag() && octree != nullptr) octree->SetCountVolume(true);
    roi.SetAreMenusDirty(true, true);
    roi.SetLocked(true);
    // The renderer's edit state receives the manager's current mask id as the ROI becomes locked,
    // so edits begin with the same mask.
    if (renderer != nullptr) renderer->GetMaskEdit().SetMaskID(roi.GetMaskID());
    if (!s_surfaceReviewPending) BuildRadialMenu();
    return true;
  }
  return CommitBox(controller, roi);
}

// Finishes a box begun in PressTriggerInBoxMode. It returns false when none was being drawn, which
// leaves the trigger release unclaimed, as after a handle drag.
bool RoiToolLogic::CommitBox(const NQ::VR::IControllerPtr& controller, ROIManager& roi) {
  if (!m_drawingBox) return false;
  m_drawingBox = false;
  m_boxChanged = true;
  roi.SetIsRoiDrawn(true);
  roi.SetPerformRoi(true);
  m_boxEnd = GetControllerTipPositionInProject(controller);
  roi.SetRoiBB(m_boxAnchor, m_boxEnd, true);
  return true;
}

// Drops any highlight and ends every drag. In paint mode it also stops erasing and, on a locked
// ROI, runs the trigger's release path.
bool RoiToolLogic::ReleaseGrip(const NQ::VR::IControllerPtr& controller, const NQ::VR::IControllerPtr& other,
                               ROIManager& roi) {
  const bool hand = GetHand();
  if (m_nearHandle) {
    roi.HighlightCorner(-1, hand);
    roi.HighlightEdge(-1, hand);
  }
  m_draggingEdge = m_nearHandle = m_draggingCorner = m_drawingBox = false;
  if (roi.GetMaskEditMode() == kPaintMode) {
    m_erasing = false;
    // The stroke ends with the grip even while the trigger stays down.
    if (roi.GetLocked()) OnButtonUnpress(controller, other, RoiButton::Trigger);
  }
  return true;
}

// Fills the radial menu to suit the ROI: emptied when no box is drawn, untouched in 2D
// segmentation mode, otherwise with the box or the mask items. It must run again after a change of
// state, since the items do not update themselves.
void RoiToolLogic::BuildRadialMenu() {
  HexaRadialMenuComponent* const menu = GetHexaRadialMenuComponent(GetTool());
  const ROIManager* const roi = CurrentRoi();
  if (menu == nullptr || roi == nullptr) return;
  if (!roi->GetIsRoiDrawn()) {
    for (int item : {kItemUpRight, kItemDownRight, kItemUpLeft, kItemDownLeft, kItemLeft, kItemRight})
      menu->RemoveItem(item);
    return;
  }
  if (roi->GetIs2DSegmentationMode()) return;
  if (roi->GetIsResizingMaskOctree())
    FillBoxEditingMenu(*menu);
  else
    FillMaskEditingMenu(*menu);
}

// Uses two slots and removes the other four, which may still hold items from the mask editing
// menu.
void RoiToolLogic::FillBoxEditingMenu(HexaRadialMenuComponent& menu) {
  menu.SetItemIcon(kItemRight, m_icons[kLockIcon]);
  menu.SetItemLabel(kItemRight, "Lock ROI");
  menu.SetItemCallback(kItemRight, kRoiRadialSelect, [this] { SetRoiLocked(true); });
  menu.SetItemIcon(kItemLeft, m_icons[kXIcon]);
  menu.SetItemLabel(kItemLeft, "Deactivate ROI");
  menu.SetItemCallback(kItemLeft, kRoiRadialSelect, [this] { DeactivateRoi(); });
  for (int item : {kItemUpRight, kItemDownRight, kItemUpLeft, kItemDownLeft}) menu.RemoveItem(item);
}

void RoiToolLogic::FillMaskEditingMenu(HexaRadialMenuComponent& menu) {
  // The lambda looks the ROI up when an item is chosen, so it acts on the project current then. It
  // is copied into each callback, because the menu keeps those after this function returns.
  const auto setMode = [this](int mode) {
    if (ROIManager* const roi = CurrentRoi()) roi->SetMaskEditMode(mode);
  };
  menu.SetItemIcon(kItemRight, m_icons[kNewIcon]);
  menu.SetItemLabel(kItemRight, "New Mask");
  menu.SetItemCallback(kItemRight, kRoiRadialSelect, [this] { NewMask(); });
  menu.SetItemIcon(kItemUpRight, m_icons[kPaintIcon]);
  menu.SetItemLabel(kItemUpRight, "Paint Mode");
  menu.SetItemCallback(kItemUpRight, kRoiRadialSelect, [setMode] { setMode(kPaintMode); });
  menu.SetItemIcon(kItemLeft, m_icons[kMergeIcon]);
  menu.SetItemLabel(kItemLeft, "Merge Mode");
  menu.SetItemCallback(kItemLeft, kRoiRadialSelect, [this, setMode] {
    // Forgets earlier picks before merging starts. Otherwise an id left over from a selection
    // would count as the first mask, and the next press would merge at once.
    m_onResetProbe();
    setMode(kMergeMode);
  });
  menu.SetItemIcon(kItemDownLeft, m_icons[kTrashIcon]);
  menu.SetItemLabel(kItemDownLeft, "Delete Mode");
  menu.SetItemCallback(kItemDownLeft, kRoiRadialSelect, [this, setMode] {
    setMode(kDeleteMode);
    // The warning appears the first time delete mode is chosen on this component and not again;
    // the mode itself is set each time.
    if (m_deleteWarningShown) return;
    m_deleteWarningShown = true;
    ShowRoiText(GetTool()->GetCore(), kRoiDeleteWarning, kDeleteWarningMs);
  });
  menu.SetItemIcon(kItemUpLeft, m_icons[kPickerIcon]);
  menu.SetItemLabel(kItemUpLeft, "Select Mode");
  menu.SetItemCallback(kItemUpLeft, kRoiRadialSelect, [setMode] { setMode(kSelectMode); });
  menu.SetItemIcon(kItemDownRight, m_icons[kUnlockIcon]);
  menu.SetItemLabel(kItemDownRight, "Unlock ROI");
  menu.SetItemCallback(kItemDownRight, kRoiRadialSelect, [this] { SetRoiLocked(false); });
}

// Gives the probe's centre and radius in project coordinates. It returns false, with both outputs
// untouched, during a surface review or when the ROI is missing or unlocked.
bool RoiToolLogic::ProbeTarget(glm::vec3& tip, float& radius) const {
  const VoxelProject* const project = CurrentProject();
  const ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (s_surfaceReviewPending || roi == nullptr || !roi->GetLocked()) return false;
  const ITransformation* const transformation = project->GetTransformation();
  const glm::vec3 world = GetControllerTipPosition(GetTool()->GetController());
  tip = transformation != nullptr ? transformation->WorldToLocal(world) : world;
  const float scale = transformation != nullptr ? transformation->GetScale() : 1.0f;
  // Dividing by the scale turns metres into project units, so the probe keeps its physical size as
  // the volume is scaled. Very small results are raised to 0.5, for example 0.2 to 0.5, and a
  // scale of 0 or less is not divided by.
  radius = std::max(scale > 0.0f ? kProbeRadiusMetres / scale : kProbeRadiusMetres, kRoiMinimumProbeRadius);
  return true;
}

// Common path of the probe, merge and delete steps, which differ only in kind. It queues the probe
// on the renderer's edit state; the picked id is read from there later, in ReleaseTrigger.
// CurrentRoi and CurrentProject are non-null once ProbeTarget has succeeded.
void RoiToolLogic::RequestProbe(int kind) {
  glm::vec3 tip(0.0f);
  float radius = 0.0f;
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  if (renderer == nullptr || !ProbeTarget(tip, radius)) return;
  // The undo pair is taken before the new request, from the ids as they stand now, with the second
  // id placed first.
  if (kind == MaskEditState::kPickSecond) {
    const auto [second, first] = renderer->GetMaskEdit().GetPickedMaskIDs();
    CurrentRoi()->PushUndoIdPair(glm::ivec2(second, first));
  }
  renderer->GetMaskEdit().RequestMaskProbe(tip, radius, kind);
  OctreeDriver* const octree = CurrentProject()->GetOctree();
  if (renderer->GetMaskPreviewFlag() && octree != nullptr) octree->ResetMaskRasterUpdated(false);
}

void RoiToolLogic::ProbeMask() { RequestProbe(MaskEditState::kPickFirst); }

void RoiToolLogic::MergeStep() { RequestProbe(MaskEditState::kPickSecond); }

// A delete records nothing for undo: the pair the probe ids hold is the last
// merge's, and deletes cannot be undone.
void RoiToolLogic::DeleteStep() { RequestProbe(MaskEditState::kProbeAndDelete); }

// Clears the picked ids, so that the next merge press counts as the first.
void RoiToolLogic::ResetProbe() {
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer()) renderer->GetMaskEdit().ClearPickedMaskIDs();
}

// Gives the current project an unused mask id, and the attached project as well when one is bound.
// Each looks for its own free id, so the two can end up with different numbers.
void RoiToolLogic::NewMask() {
  Core* const core = GetTool()->GetCore();
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  std::vector<VoxelProject*> projects{project};
  if (core->HasBoundProject() && core->GetAttachedProject() != nullptr) projects.push_back(core->GetAttachedProject());
  for (VoxelProject* const target : projects) {
    ROIManager* const roi = target->GetROIManager();
    if (roi == nullptr) continue;
    const uint16_t current = roi->GetMaskID();
    uint16_t id = roi->GetNextUnusedMaskID();
    // 0 means that no id is free: the HUD says so and the current mask is kept.
    if (id == 0) {
      ShowRoiText(core, kRoiNoUnusedMasks, kRefusalMs);
      id = current;
    }
    target->SetMaskID(id, false);
    roi->SetAreMenusDirty(true, true);
  }
}

// Descends `height` levels of an octree, keeping the half that holds p on each axis. On one axis
// from 0 to 8 with p = 3 and two levels, the middle 4 gives 0 to 4, and the middle 2 then gives 2
// to 4. A point exactly on a middle goes to the lower half, and a height of 0 or less returns the
// whole box.
BoundingBox RoiToolLogic::ShrinkBoxToCell(const glm::vec3& p, glm::vec3 lo, glm::vec3 hi, int height) {
  for (int level = 0; level < height; ++level) {
    const glm::vec3 middle = (lo + hi) * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
      if (p[axis] <= middle[axis])
        hi[axis] = middle[axis];
      else
        lo[axis] = middle[axis];
    }
  }
  return {lo, hi};
}

// Chooses the box of a quick ROI: the cell around the tip or, for a tip outside the bounds, a box
// of the same size centred on the origin.
BoundingBox RoiToolLogic::QuickRoiBox(const glm::vec3& p, const BoundingBox& bounds, int height) {
  // Clamping leaves a point unchanged only when it lies inside; points on the border count as
  // inside.
  if (glm::clamp(p, bounds.minimum, bounds.maximum) == p)
    return ShrinkBoxToCell(p, bounds.minimum, bounds.maximum, height);
  // Halving once per level matches the cell size above: an extent of 8 with height 2 gives 2, so
  // the box runs from -1 to 1. A negative height is taken as 0.
  const glm::vec3 extent = (bounds.maximum - bounds.minimum) * std::pow(0.5f, static_cast<float>(std::max(height, 0)));
  return {-extent * 0.5f, extent * 0.5f};
}

// Creates a ready-made box at the tip without a drag. It leaves the ROI drawn, locked and
// resizing, which IsBoxEditing reports as box editing, so the handles can be used next.
void RoiToolLogic::StartQuickRoi(const glm::vec3& tipInProject) {
  VoxelProject* const project = CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr) return;
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  if (renderer != nullptr) renderer->SetMaskPreviewFlag(true);
  // No drag is in progress, so the coming trigger release must not commit a box over this one.
  m_drawingBox = false;
  m_boxChanged = true;
  roi->SetIsRoiDrawn(true);
  roi->SetLocked(true);
  roi->SetIsResizingMaskOctree(true);
  const ITransformation* const transformation = project->GetTransformation();
  const BoundingBox bounds = transformation != nullptr ? transformation->GetBoundingBox() : BoundingBox{};
  // Without a valid project file the height is 0, and a tip inside the bounds then yields the full
  // bounds.
  const int height = project->GetProjectFile().Valid() ? project->GetProjectFile().GetPyramidHeight() : 0;
  const BoundingBox box = QuickRoiBox(tipInProject, bounds, height);
  roi->SetRoiBB(box.minimum, box.maximum, true);
  if (OctreeDriver* const octree = project->GetOctree()) {
    // Fixed mode at level 0, the same setting that UnlockRoi applies for box work.
    octree->SetResolutionMode(1);
    octree->UpdateFixedLevel(0, true);
  }
  roi->SetAreMenusDirty(true, true);
  roi->SetMaskEditMode(kPaintMode);
  if (renderer != nullptr) renderer->GetMaskEdit().SetMaskEditPending(true);
  roi->SetPerformRoi(true);
}

// Moves between box editing and mask editing. The mask octree index is appended in both
// directions. Locking is refused while a mask block is being saved, and that return leaves the ROI
// flags and the menus unchanged.
void RoiToolLogic::SetRoiLocked(bool lock) {
  VoxelProject* const project = CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr || project->GetOctree() == nullptr) return;
  project->GetOctree()->AppendMaskOctreeIndex(true);
  if (lock) {
    if (project->GetOctree()->GetIsSavingMaskBlock()) {
      ShowRoiText(GetTool()->GetCore(), kRoiSavingRefusal, kRefusalMs);
      return;
    }
    LockRoi(*project, *roi);
  } else {
    UnlockRoi(*project, *roi);
  }
  roi->SetAreMenusDirty(true, true);
}

// Counterpart of UnlockRoi: ends the resize and restores the resolution cached there. With the
// selection at 0 and the resize over, a locked box meets the General tab's condition for saving it
// as a new ROI.
void RoiToolLogic::LockRoi(VoxelProject& project, ROIManager& roi) {
  OctreeDriver& octree = *project.GetOctree();
  roi.SetIsResizingMaskOctree(false);
  roi.SetSelectedRoiID(0);
  const auto [level, fixed] = roi.GetCachedMaskResolutionSettings();
  octree.SetResolutionMode(fixed ? 1 : 0);
  // The level limit is computed for the box as it is now, before the cached level is applied,
  // since the box may have changed size in the meantime.
  octree.UpdateMaxFixedLevelByRoi(roi.GetMin(), roi.GetMax());
  octree.UpdateFixedLevel(level, fixed);
}

// Saves the edited blocks before the mask nodes are cleared, so that their edits are not dropped
// with them, then switches the octree to box work.
void RoiToolLogic::UnlockRoi(VoxelProject& project, ROIManager& roi) {
  OctreeDriver& octree = *project.GetOctree();
  for (int64_t block = octree.GetNextMaskBlockToSave(); block != -1; block = octree.GetNextMaskBlockToSave())
    octree.SaveMaskBlock(block);
  roi.SetIsResizingMaskOctree(true);
  octree.ClearMaskNodes(true, false);
  octree.ClearCache();
  // Cached before the next two lines overwrite both values. A fixed level of 2 is stored as {2,
  // true}, and LockRoi brings it back.
  roi.CacheMaskResolutionSettings({octree.GetFixedLevel(), octree.GetResolutionMode() == 1});
  octree.SetResolutionMode(1);
  octree.UpdateFixedLevel(0, true);
}

// Selects id 0, has the mask statistics plot read its points again, clears the mask nodes and
// finally announces that the preview is off.
void RoiToolLogic::DeactivateRoi() {
  VoxelProject* const project = CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr) return;
  roi->SelectRoiByID(0);
  const auto& plots = project->GetMultivariateDataMap();
  const auto statistics = plots.find(MVD::DataSource::MaskStatistics);
  if (statistics != plots.end() && statistics->second != nullptr) statistics->second->Rebuild();
  if (OctreeDriver* const octree = project->GetOctree()) {
    octree->AppendMaskOctreeIndex(true);
    octree->ClearMaskNodes(false, false);
  }
  PublishMaskPreview(false);
}

// Sets whether the octree counts the volume and refreshes the scene's readout. Counting is on only
// for a locked ROI whose caller did not switch it off; without a renderer neither is touched.
void RoiToolLogic::RefreshState(bool alsoOtherHand, bool countVolumeOff) {
  VoxelProject* const project = CurrentProject();
  const ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr || Renderer() == nullptr) return;
  const bool locked = roi->GetLocked();
  if (OctreeDriver* const octree = project->GetOctree()) octree->SetCountVolume(locked && !countVolumeOff);
  if (RoiToolScene* const scene = RoiScene()) scene->RefreshReadout(locked, alsoOtherHand);
}

// With show false it only refills the radial menu; otherwise it asks whether to keep the new
// surfaces.
void RoiToolLogic::ShowSurfacePrompt(bool show) {
  Core* const core = GetTool()->GetCore();
  if (!show) {
    if (CurrentProject() != nullptr) BuildRadialMenu();
    return;
  }
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  // Runs when the user answers and uses the project current at that moment. A save without a mesh
  // manager leaves the new meshes as they are, and the interaction is reset even when there is no
  // project or mesh set.
  const auto answer = [this, core](bool save) {
    VoxelProject* const project = core->GetCurrentProject();
    if (project != nullptr && project->GetMeshSetPtr() != nullptr) {
      if (save && project->GetMeshManager() != nullptr)
        project->GetMeshManager()->SaveNewMeshes(project->GetMeshSetPtr());
      else if (!save)
        project->GetMeshSetPtr()->RemoveNewMeshes();
    }
    ResetInteraction();
  };
  machine->ShowPrompt("Indicate whether you'd like to save or discard the created surfaces.", "Save surfaces?",
                      "Discard", "Save", "", [answer] { answer(false); }, [answer] { answer(true); }, {}, nullptr);
}

// Ends a surface review: probes are accepted again, the trigger counts as released, and the menu
// and the readout are brought up to date.
void RoiToolLogic::ResetInteraction() {
  s_surfaceReviewPending = false;
  m_triggerHeld = false;
  m_surfacePromptShown = false;
  BuildRadialMenu();
  RefreshState(true, false);
}

// Packs the mask id and the stroke options into one word. Mask 5, erasing and flat, with the
// settings off, gives 0x820005. Bit 0x40000 is not set here; RoiToolGeneralTab::DeleteMask uses it
// for a whole-mask clear.
uint32_t RoiToolLogic::MaskStrokeFlags(uint16_t maskId, bool erasing, bool flat) {
  uint32_t flags = maskId;
  if (ConfigManager::GetBoolVariable("eraseCurrentMask")) flags |= kRoiStrokeEditCurrent;
  if (erasing) flags |= kRoiStrokeErase;
  if (ConfigManager::GetBoolVariable("maskBlank")) flags |= kRoiStrokeBlank;
  if (ConfigManager::GetBoolVariable("cutplaneMaskInteraction")) flags |= kRoiStrokeCutPlanes;
  if (ConfigManager::GetBoolVariable("overwriteExistingMaskOnly")) flags |= kRoiStrokeOverwriteOnly;
  if (flat) flags |= kRoiStrokeFlat;
  return flags;
}

// Packs a brush stroke for the room: position and radius in the head, the brush matrix in the
// tail.
StateRecords::MaskStroke RoiToolLogic::MakeMaskStroke(const glm::vec3& position, float radius, uint32_t flags,
                                                       const glm::mat4& transform, int brushType) {
  StateRecords::MaskStroke stroke;
  stroke.head = {position.x, position.y, position.z, radius};
  stroke.flags = flags;
  // Copies the matrix column by column. Its last element, at index 15, is then replaced by the
  // brush type, so a reader must not take that slot as part of the matrix.
  std::memcpy(stroke.tail.data(), &transform[0][0], sizeof(float) * stroke.tail.size());
  // The renderer reads the brush type as the bit pattern of an int32.
  const int32_t type = brushType;
  // Copied as bytes, since an assignment would convert the number: type 1 must arrive as the bits
  // of the integer 1, not as 1.0f.
  std::memcpy(&stroke.tail[15], &type, sizeof(type));
  return stroke;
}

const char* RoiToolLogic::ModeIconName(int sceneMode) {
  static constexpr const char* kRoiModeIcons[] = {nullptr,          "newROI.pvr",       "resize.pvr",
                                                  "drag.pvr",       "paint.pvr",        "merge.pvr",
                                                  "color_picker.pvr", "trash.pvr",      "erase.pvr"};
  // Modes outside the table give null, just as mode 0 does, so callers must expect a null name.
  if (sceneMode < 0 || sceneMode >= static_cast<int>(std::size(kRoiModeIcons))) return nullptr;
  return kRoiModeIcons[sceneMode];
}

// Levels are counted from 0 internally and shown from 1: a maximum level of 2 with a pyramid
// height of 4 reads "3 of 5".
std::string RoiToolLogic::MaxResolutionLabel(int maxFixedLevel, int pyramidHeight) {
  return "<b>Max Res:</b>\n" + std::to_string(maxFixedLevel + 1) + " of " + std::to_string(pyramidHeight + 1);
}
