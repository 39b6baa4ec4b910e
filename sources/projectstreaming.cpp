/*
 * Does the recurring work for the two projects the core can hold, the main one first and then the
 * attached one: updating, drawing and exchanging placements with a multiplayer room. Updates,
 * draws and exchanges pass over a project that has no transformation yet, while the head position
 * calls reach the octree of either volume regardless. In an exchange a local change is sent first
 * and wins over the shared value for that call; otherwise a remote world state is applied. No
 * state is kept here, as the dirty flags that steer the exchange belong to the projects and their
 * mesh sets.
 */
#include "projectstreaming.h"

#include <utility>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/meshmanager/meshset.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

// Projects placed in a slot before their Init (or never given one) have no
// transformation and sit the frame out.
bool IsReady(const BaseProject* project) { return project != nullptr && project->GetTransformation() != nullptr; }

// Null for a project that is not a voxel project and for one without a mesh set. The pointer takes
// no share in the ownership, so use it at once and do not store it.
MeshSet* MeshSetOfProject(BaseProject* project) {
  VoxelProject* voxels = BaseProject::ToVoxelProject(project);
  return voxels != nullptr ? voxels->GetMeshSetPtr().get() : nullptr;
}

void ExchangeMeshSetTransform(MeshSet& set, MultiplayerClient& client, const StateSync::WorldState& world,
                              bool attached) {
  if (set.GetIsTransformDirty()) {
    if (attached) {
      client.UpdateAttachedMeshTransform(set.GetTransform());
    } else {
      client.UpdateMeshTransform(set.GetTransform());
    }
    set.SetIsTransformDirty(false);
    // The world state may still hold the value from before this send; reading it now could undo
    // the local move.
    return;
  }
  if (!world.GetIsRemoteState()) return;
  using Record = StateSync::GlobalStateRecord;
  const glm::mat4 shared = world.GetField<glm::mat4>(attached ? Record::AttachedMeshTransformation : Record::MeshTransformation);
  // An all-zero matrix is a slot nobody has filled.
  if (shared != glm::mat4(0.0f) && shared != set.GetTransform()) set.SetTransform(shared);
}

// The world state's value before any user placed the project is no
// placement to take (the zero matrix of a user closing the project never
// lands in the world state).
bool IsSharedPlacement(const glm::mat4& shared) {
  return shared != StateSync::GlobalStateRecord::DefaultProjectTransformation();
}

// Follows the same steps as the mesh set's exchange but skips a different unset value. The
// transformation is dereferenced unchecked, so the caller must have tested the project with
// IsReady.
void ExchangeProjectTransform(BaseProject& project, MultiplayerClient& client, const StateSync::WorldState& world,
                              bool attached) {
  ITransformation& placement = *project.GetTransformation();
  if (project.GetIsTransformationDirty()) {
    if (attached) {
      client.UpdateAttachedProjectTransform(placement.GetTransform());
    } else {
      client.UpdateProjectTransform(placement.GetTransform());
    }
    project.SetIsTransformationDirty(false);
    return;
  }
  if (!world.GetIsRemoteState()) return;
  using Record = StateSync::GlobalStateRecord;
  const glm::mat4 shared =
      world.GetField<glm::mat4>(attached ? Record::AttachedProjectTransformation : Record::ProjectTransformation);
  // The comparison is exact, and SetTransform is not called again while the shared matrix stays
  // equal to the local one.
  if (IsSharedPlacement(shared) && shared != placement.GetTransform()) placement.SetTransform(shared);
}

template <class Act>
void ForEachVolume(const Core& core, Act act) {
  for (VoxelProject* project : {BaseProject::ToVoxelProject(core.GetProject()), core.GetAttachedProject()}) {
    if (project != nullptr) act(*project->GetOctree());
  }
}

}  // namespace

// Sets the position only; whether it is used is a separate switch, set through UseVolumeHeads.
void PlaceVolumeHeads(const Core& core, const glm::vec3& position) {
  ForEachVolume(core, [&position](OctreeDriver& driver) { driver.SetFakeHeadPosition(position); });
}

void UseVolumeHeads(const Core& core, bool substitute) {
  ForEachVolume(core, [substitute](OctreeDriver& driver) { driver.SetUseFakeHeadPosition(substitute); });
}

void UpdateOpenProjects(const Core& core, float seconds) {
  // The cast gives both list elements one type, without which the loop's initializer list would
  // not compile. A null attached project stays null and is dropped by IsReady.
  for (BaseProject* project : {core.GetProject(), static_cast<BaseProject*>(core.GetAttachedProject())}) {
    if (IsReady(project)) project->Update(seconds);
  }
}

void DrawOpenProjects(const Core& core, uint32_t depthTexture, bool multisampled, NQ::Camera* camera) {
  for (BaseProject* project : {core.GetProject(), static_cast<BaseProject*>(core.GetAttachedProject())}) {
    if (IsReady(project)) project->OnNonUIRender(static_cast<int>(depthTexture), multisampled, camera);
  }
}

void DrawHighlightedMeshes(const Core& core, const NQ::Camera& camera) {
  for (BaseProject* project : {core.GetProject(), static_cast<BaseProject*>(core.GetAttachedProject())}) {
    if (MeshSet* set = IsReady(project) ? MeshSetOfProject(project) : nullptr) set->DrawHighlighted(camera);
  }
}

void ExchangeProjectTransforms(const Core& core) {
  MultiplayerClient* client = core.GetMultiplayerClient();
  const StateSync::WorldState* world = core.GetWorldState();
  // Leaving here keeps the dirty flags set, so a change made without a client or world state is
  // sent by the first exchange that has both.
  if (client == nullptr || world == nullptr) return;
  const std::pair<BaseProject*, bool> projects[] = {{core.GetProject(), false}, {core.GetAttachedProject(), true}};
  for (const auto& [project, attached] : projects) {
    if (!IsReady(project)) continue;
    ExchangeProjectTransform(*project, *client, *world, attached);
    // The mesh set has a dirty flag of its own, so one call can send the project's placement and
    // still take the set's from the room.
    if (MeshSet* set = MeshSetOfProject(project)) ExchangeMeshSetTransform(*set, *client, *world, attached);
  }
}
