/*
 * Times presses of the trigger and the touchpad and turns them into visits, undos and teleports on
 * the main project's skeleton. A press only starts a timer, Update lets it grow, and the release
 * reads it before clearing it to tell a click from a hold. With a project, Update also picks the
 * node near the controller tip into m_hoveredNode, which drawing and the trigger's release then
 * use. Undos run from Update while the touchpad is held, and m_undoDone carries that fact to the
 * release.
 */
#include "toolchain/components/proofreadtool/proofreadtoollogic.h"

#include <glm/geometric.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "swcmanager/swcmanager.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

namespace {

using ProofreadButton = NQ::VR::IController::Button;

const glm::ivec4 kProofreadHighlightColor(90, 20, 255, 255);
// The unit diagonal: its length under the skeleton's transform is the
// transform's scale.
constexpr float kProofreadUnitDiagonal = 0.57735026f;

float ProofreadProjectScale(const BaseProject& project) {
  const ITransformation* const transformation = project.GetTransformation();
  return transformation != nullptr ? transformation->GetScale() : 1.0f;
}

}  // namespace

int ProofreadToolLogic::TypeId() { return ComponentTypeIdOf<ProofreadToolLogic>(); }

// Null also when the project has no skeleton manager, so callers that get a project may
// dereference GetSWCManager() without a check of their own.
BaseProject* ProofreadToolLogic::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  BaseProject* const project = core != nullptr ? core->GetProject() : nullptr;
  return project != nullptr && project->GetSWCManager() != nullptr ? project : nullptr;
}

bool ProofreadToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  if (button == ProofreadButton::Trigger) {
    m_triggerHeld = true;
    m_triggerTime = 0.0f;
    return true;
  }
  if (button == ProofreadButton::Touchpad) {
    m_dialHeld = true;
    m_dialTime = 0.0f;
    return true;
  }
  return false;
}

bool ProofreadToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                         NQ::VR::IController::Button button) {
  BaseProject* const project = MainProject();
  if (project == nullptr) return false;
  if (button == ProofreadButton::Trigger) {
    ReleaseTrigger(*project, *project->GetSWCManager());
    m_triggerHeld = false;
    m_triggerTime = 0.0f;
    return true;
  }
  if (button == ProofreadButton::Touchpad) {
    ReleaseDial(*project, *project->GetSWCManager());
    m_dialHeld = false;
    m_dialTime = 0.0f;
    return true;
  }
  return false;
}

// The visit is saved at once, so that a crash loses none.
void ProofreadToolLogic::ReleaseTrigger(BaseProject& project, SWCManager& skeleton) const {
  // The node is the one the latest Update found near the tip, not the one hovered at the press.
  if (m_triggerTime >= kClickSeconds || m_hoveredNode < 0) return;
  // Marked before the write, so that the saved state includes this visit.
  skeleton.SetVisited(m_hoveredNode);
  skeleton.WriteJSON(&project);
  if (skeleton.IsLeaf(m_hoveredNode)) TeleportOnward(project, skeleton);
}

// A release after a hold, or after an undo during the press, moves no one.
void ProofreadToolLogic::ReleaseDial(BaseProject& project, SWCManager& skeleton) {
  // With a project, Update restarts this timer at every undo, so a long hold usually shows here
  // through m_undoDone, not through the time.
  if (m_dialTime >= kClickSeconds) {
    m_undoDone = false;
  } else if (m_undoDone) {
    m_undoDone = false;
  } else {
    TeleportOnward(project, skeleton);
  }
}

void ProofreadToolLogic::TeleportOnward(BaseProject& project, SWCManager& skeleton) const {
  Core* const core = GetTool()->GetCore();
  const NQ::VRWorldTransform* const world = core->GetVRWorldTransform();
  skeleton.TeleportToNextNode(&project, core->GetCamera(),
                              world != nullptr ? world->GetWorldHeadPosition() : glm::vec3(0.0f));
}

void ProofreadToolLogic::Update(float seconds) {
  if (m_triggerHeld) m_triggerTime += seconds;
  if (m_dialHeld) m_dialTime += seconds;
  BaseProject* const project = MainProject();
  if (project == nullptr) {
    m_hoveredNode = -1;
    return;
  }
  SWCManager& skeleton = *project->GetSWCManager();
  UpdateHover(*project, skeleton);
  DrawHoveredNode();
  // Holding for 1.6 s undoes at about 0.75 and 1.5 s; the release then finds some 0.1 s on the
  // timer, and only m_undoDone keeps it from counting as a click.
  if (m_dialTime < kUndoSeconds) return;
  m_undoDone = true;
  m_dialTime = 0.0f;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (skeleton.UndoLastVisit(project) && controller) controller->SetHapticPulse(kUndoPulse, 0);
}

// Measured to the node's surface: a thick node is hovered from farther
// from its centre.
void ProofreadToolLogic::UpdateHover(const BaseProject& project, const SWCManager& skeleton) {
  const glm::vec3 tip = GetControllerTipPositionInProject(GetTool()->GetController());
  const SWCManager::SkeletonPick pick = skeleton.GetNearestNode(tip);
  // Scaled from project units to the world before the comparison: 0.5 from the centre of a node of
  // radius 0.3 at scale 0.04 gives 0.008, within the 0.01 limit. Inside the node the gap is
  // negative and passes too.
  const float gap = (glm::distance(pick.position, tip) - pick.radius) * ProofreadProjectScale(project);
  m_hoveredNode = gap < kHoverMetres && skeleton.IsReady(pick.id) ? pick.id : -1;
}

// Not handed to the room's geometry sync: the highlight is this user's.
void ProofreadToolLogic::DrawHoveredNode() const {
  const BaseProject* const project = MainProject();
  GeometryRenderer* const renderer = GetTool()->GetCore() != nullptr ? GetTool()->GetCore()->GetGeometryRenderer() : nullptr;
  if (project == nullptr || renderer == nullptr || m_hoveredNode < 0) return;
  const SWCManager& skeleton = *project->GetSWCManager();
  // No translation enters, as the fourth component is 0; a uniform scale of 2 turns the unit
  // diagonal into a vector of length 2.
  const float skeletonScale =
      glm::length(skeleton.GetTransform() * glm::vec4(glm::vec3(kProofreadUnitDiagonal), 0.0f));
  // The radius comes in x and the position in y, z and w, hence the reshuffling below.
  const glm::vec4 vertex = skeleton.GetVertex(m_hoveredNode, true);
  const ITransformation* const transformation = project->GetTransformation();
  const glm::mat4 model = transformation != nullptr ? transformation->GetCorrectedTransform() : glm::mat4(1.0f);
  const glm::vec3 position(model * glm::vec4(vertex.y, vertex.z, vertex.w, 1.0f));
  renderer->AddVertex(position, ProofreadProjectScale(*project) * vertex.x * kHighlightRadii * skeletonScale,
                      kProofreadHighlightColor);
  renderer->EndSpheres();
}
