#include "headsettoolproject.h"

#include "core.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/headsetrig.h"

namespace testing_support {

VoxelProject* StartHeadsetWithProject(HeadsetRig& rig, float scale) {
  rig.Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
  rig.PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
  rig.Start();
  auto* const project = new VoxelProject(&rig.GetCore());
  project->Init();
  project->GetTransformation()->SetScale(scale);
  rig.GetCore().SetProject(project);
  return project;
}

}  // namespace testing_support
