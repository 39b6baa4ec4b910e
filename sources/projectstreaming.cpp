#include "projectstreaming.h"

#include "core.h"
#include "nqframework/nqcamera.h"
#include "nqframework/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The streaming camera's clip planes, metres.
constexpr float kStreamingNear = 0.007f;
constexpr float kStreamingFar = 100.0f;

void UpdateOne(const Core& core, VoxelProject* project) {
  if (project == nullptr || !project->GetOctree()->IsInitialised()) return;
  OctreeDriver* driver = project->GetOctree();
  driver->Update(BuildOctreeView(core, *driver));
}

}  // namespace

OctreeViewInput BuildOctreeView(const Core& core, const OctreeDriver& driver) {
  OctreeViewInput view;
  const NQ::VRWorldTransform* world = core.GetVRWorldTransform();
  view.headPosition = world->GetWorldHeadPosition();
  view.headTransform = world->TransformPose(world->GetHeadPose(), view.headPosition);
  NQ::Camera camera = *core.GetCamera();
  camera.SetClipPlanes(kStreamingNear, kStreamingFar);
  camera.UpdateProjectionMatrix();
  view.projection = camera.GetProjectionMatrix();
  view.boundingBox = driver.GetRootBox();
  return view;
}

void UpdateProjectStreaming(const Core& core) {
  if (core.GetVRWorldTransform() == nullptr || core.GetCamera() == nullptr) return;
  BaseProject* main = core.GetProject();
  UpdateOne(core, main != nullptr ? main->ToVoxelProject() : nullptr);
  UpdateOne(core, core.GetAttachedProject());
}
