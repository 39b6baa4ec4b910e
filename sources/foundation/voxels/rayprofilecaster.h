#pragma once
// RayProfileCaster: what the octree driver's intensity-versus-distance pass
// needs of a ray caster. The caster owns a box (its frame is [-1, 1] cubed,
// mapped into model space by the box transform) carrying a grid of parallel
// rays along the box's y axis; the pass sizes the grid for the drawn level,
// may widen the box to leave room for the median filter, and hands back per
// ray and per step the weighted grey sum, the kept voxels and the voxels.
//
// The ray caster of the project layer implements it; the driver holds a
// plain pointer the project sets. Render thread only.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

class RayProfileCaster {
 public:
  virtual ~RayProfileCaster() = default;

  // Grid size from the box and a voxel size (model units).
  virtual void UpdateGridSize(const glm::vec3& voxelSize) = 0;
  virtual glm::vec2 GetGridSize() const = 0;
  virtual void SetGridSize(const glm::vec2& size) = 0;
  // The widest grid UpdateGridSize gives.
  virtual float GetMaxGridSize() const = 0;
  virtual glm::mat4 GetTransform() const = 0;
  virtual void SetTransform(const glm::mat4& transform) = 0;
  // Remembers that the box was widened from `original`.
  virtual void SetGridExpansion(bool expanded, const glm::mat4& original) = 0;
  // Rays in grid order (row x columns + column), each a list of steps.
  virtual void SetRayResults(const std::vector<std::vector<float>>& greySums,
                             const std::vector<std::vector<float>>& keptCounts,
                             const std::vector<std::vector<float>>& voxelCounts) = 0;
};
