#pragma once
// VoxelProject: an opened volume project. With a main and an attached
// project open, exactly one of them is current (the one the user works on)
// and the attached one may be bound to the main one so that both move
// together; Core's project slots read these flags.
//
// Owns the project's octree driver, which streams the opened project file's
// blocks (bound by OctreeDriver::Init once the file is open) and is updated
// once per frame before drawing.
//
// Thread: render thread.
#include "foundation/voxels/octreedriver.h"
#include "projects/baseproject.h"

class VoxelProject : public BaseProject {
 public:
  VoxelProject() = default;

  VoxelProject* ToVoxelProject() override { return this; }

  bool GetIsCurrent() const { return m_isCurrent; }
  void SetIsCurrent(bool current) { m_isCurrent = current; }
  bool GetIsBound() const { return m_isBound; }
  void SetIsBound(bool bound) { m_isBound = bound; }
  OctreeDriver* GetOctree() { return &m_octree; }

 private:
  bool m_isCurrent = false;
  bool m_isBound = false;
  OctreeDriver m_octree;
};
