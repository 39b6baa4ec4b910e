/*
 * Copies a project's transforms at construction and converts positions with the copies, so later
 * changes to the project do not reach an existing object. Without a transformation or a skeleton
 * the identity defaults stay.
 */
#include "toolchain/components/swctool/swctoolgeometry.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "swcmanager/swcmanager.h"

namespace {

constexpr float kSWCUnitDiagonal = 0.57735026f;

}  // namespace

SWCToolGeometry::SWCToolGeometry(const VoxelProject& project) {
  if (const ITransformation* const transformation = project.GetTransformation()) {
    projectScale = transformation->GetScale();
    model = transformation->GetTransform();
  }
  if (const SWCManager* const manager = project.GetSWCManager()) skeleton = manager->GetTransform();
  skeletonScale = SkeletonScaleOf(project.GetSWCManager());
}

float SWCToolGeometry::SkeletonScaleOf(const SWCManager* manager) {
  if (manager == nullptr) return 1.0f;
  // With w = 0 the translation drops out; a uniform scale of 3 gives 3.
  return glm::length(glm::vec3(manager->GetTransform() * glm::vec4(glm::vec3(kSWCUnitDiagonal), 0.0f)));
}

glm::vec3 SWCToolGeometry::ProjectToSkeleton(const glm::vec3& position) const {
  // The stored matrix leads from skeleton to project, hence the inverse.
  return glm::vec3(glm::inverse(skeleton) * glm::vec4(position, 1.0f));
}

glm::vec3 SWCToolGeometry::ProjectToWorld(const glm::vec3& position) const {
  return glm::vec3(model * glm::vec4(position, 1.0f));
}
