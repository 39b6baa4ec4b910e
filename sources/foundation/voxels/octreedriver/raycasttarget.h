#pragma once
// RayCastTarget: what the octree driver's intensity-versus-distance pass
// asks of the ray caster of the project it draws. The box is the cube
// [-1, 1]^3 placed in project units by the box transform; a square grid of
// rays runs along its y axis. The pass reads the grid and box while
// drawing, may enlarge both for a cast, and hands back per ray (in grid
// order) and per sampling step the intensity sums, a third quantity the
// ray caster does not use, and the sample counts.
//
// The ray caster lives in the application layer, above the driver; the
// driver keeps only this interface (not owned). Thread: render thread.
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class RayCastTarget {
 public:
  // A colour map of the grid to show instead of the palette; the upload
  // binds it on texture unit 5 and leaves unit 0 active.
  virtual bool HasMap() const = 0;
  virtual void UploadMapTexture() = 0;
  // The grid for the drawn level, from its voxel size (project units).
  virtual void UpdateGridSize(const glm::vec3& voxelSize) = 0;
  virtual glm::vec2 GetGridSize() const = 0;
  virtual void SetGridSize(const glm::vec2& size) = 0;
  virtual float GetMaxGridSize() const = 0;
  virtual glm::mat4 GetTransform() const = 0;
  virtual void SetTransform(const glm::mat4& box) = 0;
  // The driver enlarged the grid (and box) for this cast; `original` is the
  // box before.
  virtual void SetGridExpansion(bool expanded, const glm::mat4& original) = 0;
  virtual void SetRayResults(const std::vector<std::vector<float>>& sums,
                             const std::vector<std::vector<float>>& third,
                             const std::vector<std::vector<float>>& counts) = 0;

 protected:
  ~RayCastTarget() = default;
};
