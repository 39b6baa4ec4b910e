// The frame's exchange of project placements with the world state, offline:
// what the user moved is written to the world state (as a recording
// records it), and a world state from outside moves the project unless it
// holds no placement yet.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projectstreaming.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/userfolders.h"

namespace {

using PlacementRecord = StateSync::GlobalStateRecord;

TEST(ProjectStreamingTest, MovedProjectsAreWrittenAndOutsidePlacementsTakenButNeverTheUnplacedValue) {
  testing_support::RedirectedUserFolders folders;
  Core core(glm::ivec2(96, 96), true, false);
  auto* project = new VoxelProject(&core);
  project->Init();
  core.SetProject(project);
  ITransformation& placement = *project->GetTransformation();
  StateSync::WorldState& world = *core.GetWorldState();
  world.ResetToDefaults();

  placement.SetPosition(glm::vec3(1.0f, 2.0f, 3.0f));
  project->SetIsTransformationDirty(true);
  const glm::mat4 moved = placement.GetTransform();
  ExchangeProjectTransforms(core);
  EXPECT_FALSE(project->GetIsTransformationDirty());
  EXPECT_EQ(world.GetField<glm::mat4>(PlacementRecord::ProjectTransformation), moved);

  world.ResetToDefaults();
  world.SetIsRemoteState(true);
  ExchangeProjectTransforms(core);
  EXPECT_EQ(placement.GetTransform(), moved) << "nobody has placed it in this world state";

  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(0.0f, 0.0f, 1.0f));
  world.SetField(PlacementRecord::ProjectTransformation, turned);
  world.SetIsRemoteState(false);
  ExchangeProjectTransforms(core);
  EXPECT_EQ(placement.GetTransform(), moved) << "this frame's own world state";
  world.SetIsRemoteState(true);
  ExchangeProjectTransforms(core);
  EXPECT_EQ(placement.GetTransform(), turned);
}

}  // namespace
