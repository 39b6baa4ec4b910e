/*
 * Gathers what block streaming needs to know of the viewer: the head's place and pose in the
 * world, a projection with its own clip planes, and the driver's root box.
 */
#include "foundation/voxels/octreedriver/octreeview.h"

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"

namespace {

// The streaming camera's clip planes, metres.
constexpr float kStreamingNear = 0.007f;
constexpr float kStreamingFar = 100.0f;

}  // namespace

OctreeViewInput BuildOctreeView(const NQ::Camera& camera, const NQ::VRWorldTransform& world,
                                const OctreeDriver& driver) {
  OctreeViewInput view;
  view.headPosition = world.GetWorldHeadPosition();
  // Reads the headPosition stored just above, so that assignment must come first.
  view.headTransform = world.TransformPose(world.GetHeadPose(), view.headPosition);
  // Works on a copy, so the caller's camera keeps its own clip planes.
  NQ::Camera streaming = camera;
  streaming.SetClipPlanes(kStreamingNear, kStreamingFar);
  streaming.UpdateProjectionMatrix();
  view.projection = streaming.GetProjectionMatrix();
  view.boundingBox = driver.GetRootBox();
  return view;
}
