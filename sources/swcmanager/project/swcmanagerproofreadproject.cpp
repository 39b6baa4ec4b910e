// The proofreading steps of SWCManager that act on the opened project: its
// proofreading file (named after it) and its placement for a teleport.
#include <glm/gtc/quaternion.hpp>

#include "nqframework/nqcamera/nqcamera.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "swcmanager/swcmanager.h"

void SWCManager::WriteJSON(BaseProject* project) {
  if (project != nullptr) WriteProofreadFile(project->GetProjectName());
}

bool SWCManager::ReadJSON(BaseProject* project) {
  return project != nullptr && ReadProofreadFile(project->GetProjectName());
}

// The file is rewritten only when a visit was really taken back. Without a project the undo still
// counts and returns true, but nothing is written.
bool SWCManager::UndoLastVisit(BaseProject* project) {
  if (!RevertLastVisit()) return false;
  WriteJSON(project);
  return true;
}

// Gives the unit direction to the first unvisited neighbour, in the order NeighboursOf lists them.
// A zero vector means there is none, or that the vertex or the transformation is lacking, so
// callers must test for it.
glm::vec3 SWCManager::GetDirectionToUnvisitedNeighbour(int64_t id, BaseProject* project) const {
  const SWCP::Vertex* from = FindVertex(id);
  ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (from == nullptr || transformation == nullptr) return glm::vec3(0.0f);
  const glm::mat4 world = transformation->GetCorrectedTransform() * m_transform;
  for (int64_t neighbour : NeighboursOf(id)) {
    const SWCP::Vertex* to = FindVertex(neighbour);
    if (to == nullptr || to->visited) continue;
    const auto at = [&world](const SWCP::Vertex& vertex) {
      return glm::vec3(world * glm::vec4(static_cast<float>(vertex.x), static_cast<float>(vertex.y),
                                         static_cast<float>(vertex.z), 1.0f));
    };
    return glm::normalize(at(*to) - at(*from));
  }
  return glm::vec3(0.0f);
}

void SWCManager::TeleportToNextNode(BaseProject* project, NQ::Camera* camera, const glm::vec3& viewer) {
  ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (transformation == nullptr || camera == nullptr) return;
  const int64_t next = GetNextBranchNode();
  const SWCP::Vertex* node = FindVertex(next);
  if (node == nullptr) return;
  const glm::vec3 direction = GetDirectionToUnvisitedNeighbour(next, project);
  // With no unvisited neighbour the rotation stays as it is, and only the position changes.
  if (direction != glm::vec3(0.0f)) {
    const glm::quat turn = RotationBetweenVectors(direction, camera->GetUp());
    transformation->SetRotation(glm::mat4_cast(turn) * transformation->GetRotation());
  }
  // The corrected transform is read after SetRotation because the turn moves the node; a placement
  // computed earlier would miss the viewer.
  const glm::vec4 placed = transformation->GetCorrectedTransform() * m_transform *
                           glm::vec4(static_cast<float>(node->x), static_cast<float>(node->y),
                                     static_cast<float>(node->z), 1.0f);
  // Moves the project by the gap between node and viewer, then 0.25 along the view. With the node
  // at (1, 0, 0), the viewer at the origin and a view along (0, 0, -1), the position changes by
  // (-1, 0, -0.25).
  transformation->SetPosition(transformation->GetPosition() + (viewer - glm::vec3(placed)) +
                              0.25f * camera->GetDirection());
}
