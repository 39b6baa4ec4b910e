#pragma once
// DrawingRig: what a GL test needs to stream a synthetic project through an
// octree driver and draw it: the streaming settings that load every block
// at once, a camera on the +z axis looking at the unit box about the
// origin, a small colour and depth target, and a video memory that never
// runs short. Render thread, GL context current (Init and Draw).
#include <cstdint>

#include <glm/vec3.hpp>

#include "foundation/voxels/streaming/octreebox.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "support/volumeglfixture.h"

class DenseVoxelRenderer;
class OctreeDriver;

namespace testing_support {

class DrawingRig {
 public:
  static inline const glm::vec3 kEye{0.0f, 0.0f, 2.0f};

  // Settings, camera and a target of `side` pixels; false when the target
  // cannot be made.
  bool Init(int side);
  IVideoMemoryQuery* GetMemory() { return &m_memory; }
  const NQ::Camera& GetCamera() const { return m_camera; }
  // The driver (initialised with GetMemory) draws through `renderer`, its
  // volume placed on `box` and viewed from the eye.
  void Attach(OctreeDriver& driver, DenseVoxelRenderer& renderer, const OctreeBox& box) const;
  // Enough updates for every block of a small project to arrive.
  void Stream(OctreeDriver& driver, const OctreeBox& box) const;
  // One drawing onto the cleared target.
  void Draw(OctreeDriver& driver);

 private:
  PlentyOfVideoMemory m_memory;
  NQ::Camera m_camera;
  NQ::FBO m_target;
  int m_side = 0;
};

}  // namespace testing_support
