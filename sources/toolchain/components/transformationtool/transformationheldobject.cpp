/*
 * Settles at construction which part of a project is to be moved, then reads and writes that part
 * as a world matrix. The two members m_meshSet and m_mesh record the choice, and each method tests
 * the mesh before the set because a selected mesh fills both.
 */
#include "toolchain/components/transformationtool/transformationheldobject.h"

#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"

// A project without a placement is stored as null, so the methods need only one null test before
// they use GetTransformation().
TransformationHeldObject::TransformationHeldObject(Core* core, BaseProject* project)
    : m_core(core), m_project(project != nullptr && project->GetTransformation() != nullptr ? project : nullptr) {
  if (m_project == nullptr || !m_project->GetMoveMeshOnly()) return;
  auto* const voxels = dynamic_cast<VoxelProject*>(m_project);
  m_meshSet = voxels != nullptr ? voxels->GetMeshSetPtr().get() : nullptr;
  // Leaving here keeps the rule that m_mesh is never set without m_meshSet, on which
  // SetWorldMatrix relies.
  if (m_meshSet == nullptr) return;
  if (const MeshManager* const manager = m_project->GetMeshManager()) m_mesh = manager->GetSelectedMesh();
}

bool TransformationHeldObject::IsEmpty() const { return m_project == nullptr; }

glm::mat4 TransformationHeldObject::ParentWorldMatrix() const {
  if (m_meshSet == nullptr) return glm::mat4(1.0f);
  const glm::mat4 project = m_project->GetTransformation()->GetCorrectedTransform();
  return m_mesh ? project * m_meshSet->GetTransform() : project;
}

glm::mat4 TransformationHeldObject::GetWorldMatrix() const {
  if (m_project == nullptr) return glm::mat4(1.0f);
  if (m_mesh) return ParentWorldMatrix() * m_mesh->GetTransform();
  if (m_meshSet != nullptr) return ParentWorldMatrix() * m_meshSet->GetTransform();
  return m_project->GetTransformation()->GetTransform();
}

void TransformationHeldObject::SetWorldMatrix(const glm::mat4& world) const {
  if (m_project == nullptr) return;
  // World is parent times local, so the parent is divided out from the left: with a parent moved 2
  // along x and a wanted world position of 5, local becomes 3.
  const glm::mat4 local = glm::inverse(ParentWorldMatrix()) * world;
  if (m_mesh) {
    m_mesh->SetTransform(local);
    m_meshSet->SaveMeshTransform(local, m_mesh->GetName());
    if (MultiplayerClient* const client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr)
      client->UpdateMeshTransforms(m_mesh->GetName(), local);
  } else if (m_meshSet != nullptr) {
    m_meshSet->SetTransform(local);
    m_meshSet->SetIsTransformDirty(true);
  } else {
    // No dirty flag is set for a placement; the caller does that, as TransformationTool::MoveHeld
    // shows.
    m_project->GetTransformation()->SetTransform(local);
  }
}
