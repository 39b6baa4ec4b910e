// VoxelProject's mesh set: made with the file, filled with the stored
// meshes, updated each frame and given the volume's cut planes.
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

// Also runs without a mesh manager: the set is then built with a null manager and still gets its
// base matrix.
void VoxelProject::MakeMeshSet(bool attached) {
  MeshManager* meshes = GetMeshManager();
  m_meshSet = std::make_shared<MeshSet>(m_pCore, attached, meshes);
  // Mesh coordinates are voxels from the volume's corner; the volume is
  // drawn about its centre.
  m_meshSet->SetBaseMatrix(glm::translate(glm::mat4(1.0f), -m_stackSize * 0.5f));
  // The manager receives a bare pointer while m_meshSet keeps the ownership, so code that replaces
  // the set must pass the new pointer on as well.
  if (meshes != nullptr) meshes->SetMeshSetView(m_meshSet.get());
}

// MakeMeshSet must have run before, because the set is dereferenced here without a check.
void VoxelProject::LoadStoredMeshes(bool opening) {
  MeshManager* meshes = GetMeshManager();
  if (meshes == nullptr) return;
  meshes->InjectDB(m_project.GetDBAccessor(), m_project.GetPathToMeshes(), m_project.IsSigned());
  meshes->LoadMeshTransforms(*m_meshSet);
  // A project of meshes only is placed by its meshes.
  if (opening && m_stackSize == glm::vec3(0.0f) && m_meshSet->HasMeshes()) {
    // Only on opening: a later load leaves the project where it has been placed since.
    meshes->AdjustMeshOnlyTransform(m_pTransformation->GetCorrectedTransform());
  }
  meshes->LoadMeshColorsAndMeta(m_meshSet, m_currentExperiment);
}

bool VoxelProject::GetMeshReviewMode() const { return m_meshSet != nullptr && m_meshSet->IsReviewMode(); }

std::shared_ptr<MeshEntry> VoxelProject::GetReviewMesh() const {
  return m_meshSet != nullptr ? m_meshSet->GetActiveTag() : nullptr;
}

glm::mat4 VoxelProject::GetMeshSetModelMatrix() const {
  return m_meshSet != nullptr ? m_meshSet->GetModelMatrix() : glm::mat4(1.0f);
}

// The map is returned by value, so adding or removing keys does not touch the manager, but the
// entries themselves are shared.
std::map<std::string, std::shared_ptr<MeshEntry>> VoxelProject::GetMeshEntries() const {
  const MeshManager* manager = GetMeshManager();
  return manager != nullptr ? manager->GetTagRecords() : std::map<std::string, std::shared_ptr<MeshEntry>>();
}

void VoxelProject::ApplyMeshRoiVisibility() {
  if (m_meshSet != nullptr) m_meshSet->ApplyRoiVisibility();
}

// The plane goes to the index the octree holds at the time of the call, so that index has to be
// chosen first.
void VoxelProject::MirrorCutPlane(const glm::vec4& plane) {
  if (m_meshSet != nullptr) m_meshSet->SetCutPlane(plane, m_octree.GetCutplaneIndex());
}

void VoxelProject::UpdateMeshSet(float dt) {
  if (m_meshSet == nullptr || m_pCore == nullptr) return;
  const NQ::Camera* camera = m_pCore->GetCamera();
  const glm::vec3 eye = camera != nullptr ? camera->GetPosition() : glm::vec3(0.0f);
  // The eye is taken from world space into the set's own space, with w = 1 so that translation
  // counts. With a set moved by (10, 0, 0), an eye at (12, 0, 0) becomes (2, 0, 0).
  const glm::vec3 viewer(glm::inverse(m_meshSet->GetWorldMatrix()) * glm::vec4(eye, 1.0f));
  m_meshSet->Update(m_grFront.get(), viewer, dt);
  // While the room or a playing narration leads, its flag takes the
  // setting's place.
  const StateSync::WorldState* world = m_pCore->GetWorldState();
  const NarrationPlayer* narration = m_pCore->GetNarrationPlayer();
  const bool narrating = narration != nullptr && narration->GetState() == NarrationPlayer::Playing;
  const bool shared = (IsRoomShared() || narrating) && world != nullptr;
  const bool cut = shared ? world->GetField<uint8_t>(StateSync::GlobalStateRecord::CutMeshes) != 0
                          : ConfigManager::GetBoolVariable("cutMesh");
  // MirrorCutPlane hands planes over whether or not cutting is on; passing a count of 0 is what
  // turns it off here.
  m_meshSet->SetCutPlaneCount(cut ? m_octree.GetCutPlaneCount() : 0);
}
