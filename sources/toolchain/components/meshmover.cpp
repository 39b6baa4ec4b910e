/*
 * Carries a selected mesh along by applying the controller's motion since the grab to the mesh
 * placement saved at the grab. BeginGrab stores the controller poses and that placement; each
 * Update then computes drag results for both projects and writes at most one of them through
 * ApplyDrag. EndGrab goes back to idle and saves the placement the mesh was left at. Poses are
 * taken in a project's frame, so a grab pose and a later pose can be compared only within the same
 * project.
 */
#include "toolchain/components/meshmover.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolconstants.h"
#include "vrselector/vrselector.h"

namespace {

// The grabbed meshes' placements at the grab, one copy for every mover.
ToolConstants::SavedGrabMatrices g_heldMeshes;

std::shared_ptr<SurfaceMesh> MoverSelectedMesh(const VoxelProject* project) {
  if (project == nullptr || project->GetMeshManager() == nullptr) return nullptr;
  return project->GetMeshManager()->GetSelectedMesh();
}

// Records `project`'s selected mesh as held; false when it has none.
bool MoverHoldSelected(const VoxelProject* project, glm::mat4& placement, glm::mat4& inverse) {
  const std::shared_ptr<SurfaceMesh> mesh = MoverSelectedMesh(project);
  const std::shared_ptr<MeshSet> set = project != nullptr ? project->GetMeshSetPtr() : nullptr;
  // On failure both outputs keep their earlier values; they are written together or not at all.
  if (!mesh || !set) return false;
  placement = set->GetTransform() * mesh->GetTransform();
  inverse = glm::inverse(placement);
  return true;
}

}  // namespace

int MeshMover::TypeId() { return ComponentTypeIdOf<MeshMover>(); }

const ToolConstants::SavedGrabMatrices& MeshMover::GetSavedGrabMatrices() { return g_heldMeshes; }

VoxelProject* MeshMover::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

VoxelProject* MeshMover::AttachedProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetAttachedProject() : nullptr;
}

glm::mat4 MeshMover::ControllerPoseIn(const VoxelProject* project, const NQ::VR::IControllerPtr& controller) const {
  const glm::mat4 world = GetControllerWorldMatrix(controller);
  const glm::vec3 position(world[3]);
  const glm::mat4 orientation = glm::mat4(glm::mat3(world));
  const ITransformation* const transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (transformation == nullptr) return glm::translate(glm::mat4(1.0f), position) * orientation;
  // The transpose undoes the project's rotation, which holds only for a pure rotation without
  // scale; WorldToLocal deals with the position separately.
  return glm::translate(glm::mat4(1.0f), transformation->WorldToLocal(position)) *
         glm::transpose(transformation->GetRotation()) * orientation;
}

void MeshMover::ComputeGrabPoses(const NQ::VR::IControllerPtr& controller) {
  m_grabPoseMain = ControllerPoseIn(MainProject(), controller);
  m_grabPoseAttached = ControllerPoseIn(AttachedProject(), controller);
}

void MeshMover::BeginGrab(const NQ::VR::IControllerPtr& controller) {
  VoxelProject* const main = MainProject();
  if (main == nullptr) return;
  ComputeGrabPoses(controller);
  // The main project's selection wins; the attached project is tried only when the main one has no
  // mesh to hold.
  if (MoverHoldSelected(main, g_heldMeshes.main, g_heldMeshes.mainInverse))
    m_grabState = kDraggingMain;
  else if (MoverHoldSelected(AttachedProject(), g_heldMeshes.attached, g_heldMeshes.attachedInverse))
    m_grabState = kDraggingAttached;
  PauseNarration();
}

void MeshMover::PauseNarration() const {
  // GetCore() needs no check here: BeginGrab calls this only after finding a main project, which
  // takes a core.
  NarrationPlayer* const player = GetTool()->GetCore()->GetNarrationPlayer();
  if (player != nullptr && player->GetState() == kNarrationPlaying) player->PausePlaying();
}

void MeshMover::EndGrab(const NQ::VR::IControllerPtr&) {
  // Whatever became of the selection or the project during the drag, the
  // drag is over: a grab state left set would carry the next selected mesh
  // to the old one's placement.
  m_grabState = kIdle;
  VoxelProject* const main = MainProject();
  if (main == nullptr) return;
  if (!MoverHoldSelected(main, g_heldMeshes.main, g_heldMeshes.mainInverse))
    MoverHoldSelected(AttachedProject(), g_heldMeshes.attached, g_heldMeshes.attachedInverse);
  RecaptureWorldStateKeyFrame(GetTool()->GetCore(), false);
}

bool MeshMover::ComputeDragTransforms(const NQ::VR::IControllerPtr& controller) {
  VoxelProject* const main = MainProject();
  if (main == nullptr || m_grabState == kIdle) return false;
  const glm::vec3 position(GetControllerWorldMatrix(controller)[3]);
  // The distance is measured straight from the last tick, not along the path: after a tick at x =
  // 0, moving to 0.04 stays silent, while 0.06 ticks and becomes the new reference.
  if (glm::length(m_lastTickPosition - position) > kTickDistance) {
    m_lastTickPosition = position;
    if (controller) controller->SetHapticPulse(kTickStrength, 0);
  }
  VoxelProject* const attached = AttachedProject();
  const glm::mat4 now = ControllerPoseIn(main, controller);
  // Without an attached project this is only a filler: Update uses the attached result only when
  // that project has a selected mesh.
  const glm::mat4 nowAttached = ControllerPoseIn(attached != nullptr ? attached : main, controller);
  m_stillMain = now == m_grabPoseMain;
  m_stillAttached = nowAttached == m_grabPoseAttached;
  // now * inverse(grab pose) is the motion since the grab. Without rotation, a controller going
  // from x = 1 to 1.2 takes a mesh held at 3 to 3.2. Starting from the saved placement each frame
  // keeps round-off from adding up.
  m_dragResultMain = now * glm::inverse(m_grabPoseMain) * g_heldMeshes.main;
  m_dragResultAttached = nowAttached * glm::inverse(m_grabPoseAttached) * g_heldMeshes.attached;
  return true;
}

// The caller must have checked that the project has a mesh set and a selected mesh, since neither
// is tested here. The drag result includes the set's transform, so that transform's inverse is
// applied to get the mesh's own.
void MeshMover::ApplyDrag(VoxelProject& project, const glm::mat4& dragResult, bool still) const {
  const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr();
  const std::shared_ptr<SurfaceMesh> mesh = MoverSelectedMesh(&project);
  // An unmoved controller keeps the mesh exactly where it was: the
  // inverse products would shift it by their round-off.
  const glm::mat4 local = still ? mesh->GetTransform() : glm::inverse(set->GetTransform()) * dragResult;
  mesh->SetTransform(local);
  set->SetIsTransformDirty(true);
  set->SaveMeshTransform(local, mesh->GetName());
  if (MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient())
    client->UpdateMeshTransforms(mesh->GetName(), mesh->GetTransform());
}

void MeshMover::Update(float) {
  VoxelProject* const main = MainProject();
  if (main == nullptr) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (ComputeDragTransforms(controller) && GetTool()->GetOwner().lock()) {
    VoxelProject* const attached = AttachedProject();
    if (MoverSelectedMesh(main) && main->GetMeshSetPtr())
      ApplyDrag(*main, m_dragResultMain, m_stillMain);
    else if (MoverSelectedMesh(attached) && attached->GetMeshSetPtr())
      ApplyDrag(*attached, m_dragResultAttached, m_stillAttached);
  }
  // With the virtual display in use the trigger is polled, so the drag ends even without a call to
  // EndGrab from the carrying tool. This comes after ApplyDrag, so EndGrab saves the placement of
  // this last move.
  const VRSelector* const selector = GetTool()->GetCore()->GetVRSelector();
  if (selector != nullptr && selector->ShouldUseVirtualDisplay() && !IsButtonPressed(controller, NQ::VR::IController::Button::Trigger) &&
      m_grabState != kIdle)
    EndGrab(controller);
}
