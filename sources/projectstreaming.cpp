#include "projectstreaming.h"

#include "core.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Projects placed in a slot before their Init (or never given one) have no
// transformation and sit the frame out.
bool IsReady(const BaseProject* project) { return project != nullptr && project->GetTransformation() != nullptr; }

}  // namespace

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
