/*
 * Turns one hand's trigger, grip and tip position into edits of the current project's tracking
 * boxes. Each Update either drags the held corner or edge or refreshes the hover, and the hover
 * leaves the corner and edge indices in the tracker, kept per hand. Button presses read those
 * indices to decide between deleting, grabbing and adding a box. A drag and delete mode exclude
 * each other: the grip is ignored during a drag, and the trigger starts none in delete mode. The
 * project and tracker are looked up afresh on every call, never stored.
 */
#include "toolchain/components/autotrackingtool/autotrackingtoollogic.h"

#include <cmath>

#include "core.h"
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "foundation/voxels/autoannotation/autotracker/trackingboxhandle.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "interactiveobject/objectscene.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolscene.h"

namespace {

using AutoTrackingButton = NQ::VR::IController::Button;

const glm::ivec4 kAutoTrackingRed(255, 0, 0, 255);
const glm::ivec4 kAutoTrackingTipColour(255, 0, 0, 127);
constexpr float kAutoTrackingCrossHalfLength = 0.01f;
constexpr float kAutoTrackingCrossSize = 0.001f;
constexpr float kAutoTrackingTipSize = 0.003f;
// (1/40)^2: a new box's half size is a fortieth of the stack's diagonal.
constexpr float kNewBoxDiagonalShare = 0.000625f;

// The handles are the tracker's: hovering one is holding it with the hand.
void StartHandleHover(const std::shared_ptr<InteractiveObject>& object, bool hand) {
  // Hover calls this on every frame, so the IsHeldBy test makes the grab happen once per hover.
  // Objects that are not tracker handles are ignored.
  auto* const handle = dynamic_cast<TrackingBoxHandle*>(object.get());
  if (handle != nullptr && !handle->IsHeldBy(hand)) handle->GrabWith(hand);
}

// Releases only what this hand still holds, so a hold that has ended in the meantime is left
// alone.
void EndHandleHover(const std::shared_ptr<InteractiveObject>& object, bool hand) {
  auto* const handle = dynamic_cast<TrackingBoxHandle*>(object.get());
  if (handle != nullptr && handle->IsHeldBy(hand)) handle->ReleaseFrom(hand);
}

}  // namespace

int AutoTrackingToolLogic::TypeId() { return ComponentTypeIdOf<AutoTrackingToolLogic>(); }

AutoTrackingToolLogic::~AutoTrackingToolLogic() = default;

float AutoTrackingToolLogic::NewBoxHalfSize(const glm::vec3& stack) {
  // Scaling the squared diagonal saves a second root. A stack of (120, 160, 0) gives 40000 x
  // 0.000625 = 25, so the half size is 5, a fortieth of the diagonal of 200.
  return std::sqrt((stack.x * stack.x + stack.y * stack.y + stack.z * stack.z) * kNewBoxDiagonalShare);
}

VoxelProject* AutoTrackingToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// Without an open project the tool counts as available.
bool AutoTrackingToolLogic::IsUnavailable() const {
  const VoxelProject* const project = CurrentProject();
  return project != nullptr && project->GetFrameCount() == 1;
}

bool AutoTrackingToolLogic::IsHandBusy(const NQ::VR::IControllerPtr& controller) const {
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  if (toolchain == nullptr || !controller) return false;
  const std::shared_ptr<Tool> tool = toolchain->GetActiveToolForController(controller);
  // This tool itself is left out, so its own drag never makes a hand look busy. A hand without a
  // tool, or with one of another kind, is not busy either.
  const auto* const logic = tool != nullptr && tool.get() != GetTool() ? tool->GetComponent<AutoTrackingToolLogic>() : nullptr;
  return logic != nullptr && (logic->IsMoving() || logic->IsDragging());
}

NQ::VR::IControllerPtr AutoTrackingToolLogic::OtherHandController() const {
  const DefaultToolDevices* const devices = GetToolDevicesComponent(GetTool());
  return devices != nullptr ? devices->GetOtherHandController() : nullptr;
}

// Returns true for the trigger whenever there is a tracker, even if the press changed nothing; a
// grip press returns false although it may switch delete mode on.
bool AutoTrackingToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                          NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  AutoTracker* const tracker = project != nullptr ? project->GetAutoTracker() : nullptr;
  if (tracker == nullptr) return false;
  const bool hand = GetTool()->GetIsRight();
  if (button == AutoTrackingButton::Trigger) {
    PressTrigger(controller, other, *project, *tracker);
    return true;
  }
  // A grip pressed during a drag is ignored.
  if (button == AutoTrackingButton::Grip && !m_moving && !m_dragging) {
    m_deleteMode = true;
    tracker->SetDeleteMode(true, hand);
  }
  return false;
}

void AutoTrackingToolLogic::PressTrigger(const NQ::VR::IControllerPtr& controller, const NQ::VR::IControllerPtr& other,
                                         VoxelProject& project, AutoTracker& tracker) {
  const bool hand = GetTool()->GetIsRight();
  const AutoTracker::Grab corner = tracker.GetGrabbedCorner(hand);
  const AutoTracker::Grab edge = tracker.GetGrabbedEdge(hand);
  // Delete mode is handled first and always returns, so a trigger press over empty space cannot
  // add a box while the grip is held. It also comes before the busy test: deleting works while the
  // other hand drags.
  if (m_deleteMode) {
    if (corner.first >= 0) {
      tracker.DeleteBox(corner.first);
    } else if (edge.first >= 0) {
      tracker.DeleteBox(edge.first);
    }
    return;
  }
  if (IsHandBusy(other)) return;
  // A corner wins over an edge if both are recorded. Only the flag is set here; the box itself
  // changes in the following Update calls.
  if (corner.first >= 0 || edge.first >= 0) {
    (corner.first >= 0 ? m_dragging : m_moving) = true;
    if (controller) controller->SetHapticPulse(kGrabPulseMs, 0);
    return;
  }
  // The tip is the centre, so the cube's side is twice the half size.
  const glm::vec3 tip = GetControllerTipPositionInProject(controller);
  const float half = NewBoxHalfSize(project.GetStackSize());
  tracker.AddBox(tip - glm::vec3(half), tip + glm::vec3(half));
}

bool AutoTrackingToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                            NQ::VR::IController::Button button) {
  VoxelProject* const project = CurrentProject();
  AutoTracker* const tracker = project != nullptr ? project->GetAutoTracker() : nullptr;
  if (tracker == nullptr) return false;
  const bool hand = GetTool()->GetIsRight();
  if (button == AutoTrackingButton::Trigger) {
    // The index read here is still that of the grabbed box, because Update does not touch the
    // hover during a drag. Boxes are saved only on this release, not on each drag step.
    if (m_dragging) {
      tracker->SaveBox(tracker->GetGrabbedCorner(hand).first);
    } else if (m_moving) {
      tracker->SaveBox(tracker->GetGrabbedEdge(hand).first);
    }
    m_moving = false;
    m_dragging = false;
  } else if (button == AutoTrackingButton::Grip) {
    m_deleteMode = false;
    tracker->SetDeleteMode(false, hand);
  }
  return false;
}

void AutoTrackingToolLogic::Update(float) {
  VoxelProject* const project = CurrentProject();
  AutoTracker* const tracker = project != nullptr ? project->GetAutoTracker() : nullptr;
  ToolScene* const scene = GetScene();
  const Core* const core = GetTool()->GetCore();
  // A tracker implies a project, so past the early return below both pointers can be dereferenced.
  const bool shown = tracker != nullptr && !IsKeyFramePreviewCapture(core);
  if (scene != nullptr) scene->SetShowIndicator(shown);
  if (!shown) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  glm::vec3 tip = GetControllerTipPositionInProject(controller);
  const glm::vec3 world = GetControllerTipPosition(controller);
  if (m_deleteMode) DrawDeleteCross(world);
  const bool hand = GetTool()->GetIsRight();
  // Hover is skipped while a drag runs; otherwise a tip that outruns its handle would clear the
  // grabbed index in mid-drag.
  if (m_dragging) {
    tracker->DragCorner(tip, hand);
  } else if (m_moving) {
    tracker->DragEdge(tip, hand);
  } else {
    Hover(*project, *tracker, tip);
  }
  // A key frame capture leaves out the sphere only; dragging and hovering go on.
  if (!IsKeyFrameCapture(core)) DrawTipSphere(world);
}

void AutoTrackingToolLogic::Hover(VoxelProject& project, AutoTracker& tracker, const glm::vec3& tip) {
  // Returning here keeps the present hover and the tracker's indices as they are.
  if (IsHandBusy(OtherHandController())) return;
  const std::shared_ptr<ObjectScene> handles = tracker.GetObjectScene();
  // The pick radius is in world metres while the tip is in project units, so it is converted to
  // keep the reach the same at any project scale.
  std::shared_ptr<InteractiveObject> hit =
      handles != nullptr ? handles->GetClosestObject(tip, WorldLengthInProject(project, kPickRadius)) : nullptr;
  const bool hand = GetTool()->GetIsRight();
  if (hit != nullptr) {
    // The old handle is released before the new one is grabbed, so the hand does not hold two.
    if (m_hoveredHandle != hit) EndHover();
    StartHandleHover(hit, hand);
    m_hoveredHandle = std::move(hit);
    return;
  }
  EndHover();
  // Index -1 means nothing is grabbed; with both cleared, the next trigger press adds a box.
  tracker.SetGrabbedCorner(-1, -1, hand);
  tracker.SetGrabbedEdge(-1, -1, hand);
}

// The shared pointer keeps the handle alive until it has been released here. Calling this without
// a hover does nothing.
void AutoTrackingToolLogic::EndHover() {
  if (m_hoveredHandle != nullptr) EndHandleHover(m_hoveredHandle, GetTool()->GetIsRight());
  m_hoveredHandle = nullptr;
}

void AutoTrackingToolLogic::DrawDeleteCross(const glm::vec3& world) const {
  GeometryRenderer* const renderer = GetTool()->GetCore()->GetGeometryRenderer();
  if (renderer == nullptr) return;
  // A throwaway sync object takes the cross's geometry and dies with this call, which keeps the
  // cross local.
  UserGeometrySync localOnly;
  AddCross(*renderer, localOnly, world, kAutoTrackingCrossHalfLength, kAutoTrackingCrossSize, kAutoTrackingRed);
}

void AutoTrackingToolLogic::DrawTipSphere(const glm::vec3& world) const {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  // The core's own sync is used here, in contrast to the cross, so the tip is shared; if either
  // object is absent nothing is added.
  UserGeometrySync* const sync = core->GetUserGeometrySync();
  if (renderer == nullptr || sync == nullptr) return;
  renderer->AddVertex(world, kAutoTrackingTipSize, kAutoTrackingTipColour);
  sync->EndSpheres();
  renderer->EndSpheres();
}
