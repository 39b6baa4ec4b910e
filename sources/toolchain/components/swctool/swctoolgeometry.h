#pragma once
// SWCToolGeometry: the frames the tracing tool converts between, read
// from a project once per use. Project coordinates are the project's own
// units; the world is metres in the room; the skeleton frame is the
// SWCManager's, under its transform.
//
// projectScale s: world metres per project unit (1 without a
// transformation). skeletonScale k: project units per skeleton unit, the
// length of the skeleton transform applied to the unit diagonal (1
// without a skeleton). A skeleton radius r shows in the world as r k s.
//
// Thread: any; it only copies what the project answers.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class SWCManager;
class VoxelProject;

struct SWCToolGeometry {
  explicit SWCToolGeometry(const VoxelProject& project);

  // A world radius in skeleton units, and back.
  float WorldToSkeletonRadius(float world) const { return world / projectScale / skeletonScale; }
  float SkeletonToWorldRadius(float skeleton) const { return skeleton * skeletonScale * projectScale; }
  // A project position in the skeleton frame.
  glm::vec3 ProjectToSkeleton(const glm::vec3& position) const;
  glm::vec3 ProjectToWorld(const glm::vec3& position) const;

  static float SkeletonScaleOf(const SWCManager* manager);

  float projectScale = 1.0f;
  float skeletonScale = 1.0f;
  // Project to world.
  glm::mat4 model{1.0f};
  // Skeleton frame to project.
  glm::mat4 skeleton{1.0f};
};
