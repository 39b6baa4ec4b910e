/*
 * Brings a headset rig into the state the tool tests share, posing it before it starts and then
 * creating a project on its Core. One helper does the common part; the two entry points then scale
 * the project or open a file in it. Only after that do they hand it to the Core, which thus
 * receives it prepared.
 */
#include "headsettoolproject.h"

#include "core.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"

namespace testing_support {

namespace {

// Nothing owns the returned project yet, so the caller has to pass it to SetProject.
VoxelProject* StartHeadsetWith(HeadsetRig& rig) {
  rig.Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
  rig.PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
  rig.Start();
  auto* const project = new VoxelProject(&rig.GetCore());
  project->Init();
  return project;
}

}  // namespace

VoxelProject* StartHeadsetWithProject(HeadsetRig& rig, float scale) {
  VoxelProject* const project = StartHeadsetWith(rig);
  project->GetTransformation()->SetScale(scale);
  rig.GetCore().SetProject(project);
  return project;
}

VoxelProject* StartHeadsetWithCube(HeadsetRig& rig, const boost::filesystem::path& folder, const std::string& name) {
  VoxelProject* const project = StartHeadsetWith(rig);
  project->OpenProjectFile(ConvertGreyCubeProject(folder, name, 1).c_str(), false, false);
  rig.GetCore().SetProject(project);
  return project;
}

}  // namespace testing_support
