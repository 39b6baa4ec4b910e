#include "projectstreaming.h"

#include "core.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The streaming camera's clip planes, metres.
constexpr float kStreamingNear = 0.007f;
constexpr float kStreamingFar = 100.0f;

// Projects placed in a slot before their Init (or never given one) have no
// transformation and sit the frame out.
bool IsReady(const BaseProject* project) { return project != nullptr && project->GetTransformation() != nullptr; }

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

void UpdateOpenProjects(const Core& core, float seconds) {
  for (BaseProject* project : {core.GetProject(), static_cast<BaseProject*>(core.GetAttachedProject())}) {
    if (IsReady(project)) project->Update(seconds);
  }
}

void DrawOpenProjects(const Core& core, uint32_t depthTexture, bool multisampled, NQ::Camera* camera) {
  for (BaseProject* project : {core.GetProject(), static_cast<BaseProject*>(core.GetAttachedProject())}) {
    if (IsReady(project)) project->OnNonUIRender(static_cast<int>(depthTexture), multisampled, camera);
  }
}
