#pragma once
// RoiProject: what the ROI manager asks of the volume project whose box it
// keeps: its placement (whose bounding box holds the box), the current
// render, the dense voxel renderer and the octree driver that a shown box
// limits, the opened file (voxel size, data type, frames) and the volume
// size, and the histogram a newly selected ROI recomputes.
#include <memory>

#include <glm/vec3.hpp>

#include "projects/owningproject.h"

class DenseVoxelRenderer;
class OctreeDriver;
class RenderSchemes;
namespace ProjectIO {
class Project;
}

class RoiProject : public virtual OwningProject {
 public:
  // Null before the project's Init.
  virtual RenderSchemes* GetRenderSchemes() const = 0;
  virtual std::weak_ptr<DenseVoxelRenderer> GetDVR() const = 0;
  virtual OctreeDriver* GetOctree() = 0;
  // A handle sharing the opened file; invalid before it opens.
  virtual ProjectIO::Project GetProjectFile() const = 0;
  // The size of the opened volume.
  virtual glm::vec3 GetStackSize() const = 0;
  // The histogram of the volume (or of the ROI while shown) with the next
  // drawing.
  virtual void CreateHistogram() = 0;
  // Shows the project's meshes that touch the shown ROI box and hides the
  // others (all shown while the box is hidden); projects without meshes
  // ignore it.
  virtual void ApplyMeshRoiVisibility() {}

 protected:
  ~RoiProject() = default;
};
