// A volume project's mesh set, on Mesa's software rasteriser under Xvfb
// (the projects: projects/voxelprojectglfixture.h): made when the file
// opens, centred on the volume and filled with the stored meshes, reported
// missing ones included, and given the volume's cut planes (as the room or
// a replayed narration cuts them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "narration/narrationplayer.h"
#include "projectsettings.h"
#include "scene/hud.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/cubemesh.h"
#include "support/recordednarration.h"
#include "taskmanager/taskmanager.h"

namespace {

using testing_support::kSide;

class VoxelProjectMeshSetGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  // A copy of the sphere project holding a stored cube and a box whose
  // mesh exists nowhere.
  boost::filesystem::path ProjectWithMeshes() {
    const boost::filesystem::path path = CopyOf(*s_project, folder_);
    ProjectIO::Project project = ProjectSettings::OpenStandardProject(path.string());
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    const auto cube = testing_support::MakeCubeMesh("cube.obj", glm::vec3(kSide / 2.0f), 4.0f);
    glm::vec3 min, max;
    cube->GetBoundingBox(min, max);
    EXPECT_TRUE(cube->SaveToDB(db, project.GetPathToMeshes(), min, max, glm::vec3(200, 10, 10), glm::mat4(1.0f)));
    db.PutExperimentValue("meshBoundingBoxes::ghost.obj", NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(1.0f)});
    return path;
  }
  static void FinishLoading(VoxelProject& project) {
    for (int round = 0; round < 3; ++round) {
      project.GetMeshManager()->GetTaskManager().WaitForAll();
      project.GetMeshManager()->Update();
    }
  }

  testing_support::TempFolder folder_;
};

TEST_F(VoxelProjectMeshSetGLTest, OpeningAProjectLoadsItsStoredMeshesIntoACentredSet) {
  VoxelProject* project = OpenMain(ProjectWithMeshes());
  const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(set->IsAttached());
  EXPECT_EQ(set->GetBaseMatrix(), glm::translate(glm::mat4(1.0f), glm::vec3(-kSide / 2.0f)));
  EXPECT_TRUE(set->HasMeshes()) << "announced at once";
  EXPECT_EQ(set->GetStoredBoxes().size(), 2u);
  HUD* hud = TheCore().GetHUD();
  ASSERT_NE(hud, nullptr);
  const NQ::TexturePtr before = hud->GetLabel();
  FinishLoading(*project);
  EXPECT_NE(hud->GetLabel(), nullptr);
  EXPECT_NE(hud->GetLabel(), before) << "the missing mesh's warning is shown";
  ASSERT_EQ(set->GetMeshes().size(), 1u);
  EXPECT_EQ(set->GetMeshes()[0]->colour, glm::vec3(200, 10, 10));
  EXPECT_EQ(set->GetMissingMeshNames(), std::vector<std::string>{"ghost.obj"});
  EXPECT_TRUE(set->GetPendingMeshNames().empty());
  EXPECT_EQ(project->GetMeshManager()->GetMeshSetView(), set.get()) << "shared settings reach this set";
  // The cube's centre is the volume's: the pick from outside along -z hits
  // its top face 4 voxels above the centre.
  const glm::mat4 world = set->GetWorldMatrix();
  const glm::vec3 above(world * glm::vec4(glm::vec3(kSide / 2.0f, kSide / 2.0f, kSide), 1.0f));
  const glm::vec3 centre(world * glm::vec4(glm::vec3(kSide / 2.0f), 1.0f));
  set->Update(nullptr, glm::vec3(0.0f), 0.0f);
  EXPECT_EQ(set->FindNearestMesh(above, centre - above).second, set->GetMeshes()[0]);
}

// The review markers see the mesh set through the project: its review
// mode, the tag under review (the manager's own record, so a grade set by
// either is seen by both) and its model matrix.
TEST_F(VoxelProjectMeshSetGLTest, TheReviewMarkersReadTheSetsReviewThroughTheProject) {
  VoxelProject* project = OpenMain(ProjectWithMeshes());
  FinishLoading(*project);
  const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(project->GetMeshReviewMode());
  EXPECT_EQ(project->GetReviewMesh(), nullptr);
  const auto entries = project->GetMeshEntries();
  EXPECT_EQ(entries, project->GetMeshManager()->GetTagRecords());
  auto tag = std::make_shared<MeshTag>();
  tag->name = "cortex";
  set->SetReviewMode(true);
  set->SetActiveTag(tag);
  EXPECT_TRUE(project->GetMeshReviewMode());
  EXPECT_EQ(project->GetReviewMesh(), tag);
  EXPECT_EQ(project->GetMeshSetModelMatrix(), set->GetModelMatrix());
}

TEST_F(VoxelProjectMeshSetGLTest, TheVolumesCutPlanesReachTheSetWhileCuttingMeshesIsOn) {
  VoxelProject* project = OpenMain(ProjectWithMeshes());
  const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
  ConfigManager::SetBoolVariable("cutMesh", true);
  project->SetCutPlaneObject(glm::vec4(1, 0, 0, -2));
  project->Update(0.0f);
  EXPECT_EQ(set->GetCutPlaneCount(), project->GetPlaneCount());
  const int slot = project->GetOctree()->GetCutplaneIndex();
  // In the set's frame the plane x = 2 lies kSide / 2 further along x.
  EXPECT_EQ(set->GetPlanePoints()[size_t(slot)], glm::vec4(2 + kSide / 2.0f, kSide / 2.0f, kSide / 2.0f, 1));
  project->SetSlab(glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, -1, 5));
  EXPECT_EQ(set->GetCutPlaneCount(), 2);
  project->ResetCutPlaneObject();
  EXPECT_EQ(set->GetCutPlaneCount(), 0);
  project->SetCutPlaneObject(glm::vec4(1, 0, 0, -2));
  ConfigManager::SetBoolVariable("cutMesh", false);
  project->Update(0.0f);
  EXPECT_EQ(set->GetCutPlaneCount(), 0) << "meshes are not cut while the setting is off";
}

// The narrator cut the meshes: the replay cuts them though this user's
// setting is off, and once it stops the setting rules again.
TEST_F(VoxelProjectMeshSetGLTest, AReplayedNarrationCutsTheMeshesAsTheNarratorDid) {
  VoxelProject* project = OpenMain(ProjectWithMeshes());
  const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
  project->SetCutPlaneObject(glm::vec4(1, 0, 0, -2));
  ConfigManager::SetBoolVariable("cutMesh", true);
  ASSERT_TRUE(testing_support::RecordNarration(TheCore(), "Cut", [] {}));
  ConfigManager::SetBoolVariable("cutMesh", false);
  TheCore().GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::CutMeshes, 0);
  ASSERT_TRUE(testing_support::ReplayNarration(TheCore(), "Cut", 0.5f));
  project->Update(0.0f);
  EXPECT_EQ(set->GetCutPlaneCount(), project->GetPlaneCount());
  ASSERT_TRUE(TheCore().GetNarrationPlayer()->StopPlaying());
  project->Update(0.0f);
  EXPECT_EQ(set->GetCutPlaneCount(), 0);
}

TEST_F(VoxelProjectMeshSetGLTest, ReinjectingTheDatabaseLoadsTheMeshesIntoANewSet) {
  VoxelProject* project = OpenMain(ProjectWithMeshes());
  FinishLoading(*project);
  const std::shared_ptr<MeshSet> first = project->GetMeshSetPtr();
  project->ReinjectDB();
  const std::shared_ptr<MeshSet> second = project->GetMeshSetPtr();
  ASSERT_NE(second, first);
  FinishLoading(*project);
  EXPECT_EQ(second->GetMeshes().size(), 1u);
  EXPECT_EQ(first->GetMeshes().size(), 1u) << "the old set keeps what it had";
}

}  // namespace
