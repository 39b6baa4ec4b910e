#pragma once
// RoiProject: what the ROI manager asks of the volume project whose box it
// keeps: its placement (whose bounding box holds the box), and the current
// render, the dense voxel renderer and the octree driver that a shown box
// limits.
#include <memory>

#include "projects/owningproject.h"

class DenseVoxelRenderer;
class OctreeDriver;
class RenderSchemes;

class RoiProject : public virtual OwningProject {
 public:
  // Null before the project's Init.
  virtual RenderSchemes* GetRenderSchemes() const = 0;
  virtual std::weak_ptr<DenseVoxelRenderer> GetDVR() const = 0;
  virtual OctreeDriver* GetOctree() = 0;

 protected:
  ~RoiProject() = default;
};
