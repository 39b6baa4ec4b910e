// What closing a project takes back from the room, and what it keeps: with a
// converted project open in a Core without a window, every item the project
// shared is emptied once the core closes it, its plots leave the scene, and
// a count proofreading still running is kept to be resumed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/openers.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/projectcreation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/cubemesh.h"
#include "support/freshsettings.h"
#include "support/sharedprojectitems.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace {

class VoxelProjectCloseTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new testing_support::TempFolder;
    ConversionDriver driver;
    driver.SetInput(OpenEmptyReader(glm::ivec3(16), ProjectIO::SingleChannel, ProjectIO::UINT8));
    ProjectIO::Project created = ProjectIO::CreateProject(s_folder->Path(), "Closing", false);
    driver.SetOutput(created);
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    created.Close();
  }
  static void TearDownTestSuite() { delete s_folder; }
  void TearDown() override {
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
  }

  // The converted project, open as the core's main project.
  VoxelProject& Open() {
    auto* project = new VoxelProject(&core_, false);
    project->Init();
    core_.SetProject(project);
    project->OpenProjectFile((s_folder->Path() / "Closing" / "Closing.vqg").string().c_str(), false, true);
    return *project;
  }

  static testing_support::TempFolder* s_folder;
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
};

testing_support::TempFolder* VoxelProjectCloseTest::s_folder = nullptr;

TEST_F(VoxelProjectCloseTest, ClosingEmptiesEverySharedItemAndTakesThePlotsOutOfTheScene) {
  VoxelProject& project = Open();
  project.GetMeshSetPtr()->AddMesh(
      testing_support::MakeCubeMesh(testing_support::kSharedMeshName, glm::vec3(0.0f), 1.0f));
  ObjectScene& scene = *core_.GetObjectScene();
  const std::shared_ptr<InteractiveBox> plotFrame = project.GetMultivariateDataMap().begin()->second->GetFrameObject();
  scene.AddObject(plotFrame, "Default");
  MultiplayerClient& client = *core_.GetMultiplayerClient();
  const StateSync::WorldState& world = *core_.GetWorldState();
  const std::vector<testing_support::SharedProjectItem> items = testing_support::SharedProjectItems();
  for (const testing_support::SharedProjectItem& item : items) {
    item.share(client);
    ASSERT_TRUE(item.held(world)) << item.name << " reaches the world state";
  }
  core_.CloseProjects();
  for (const testing_support::SharedProjectItem& item : items) EXPECT_FALSE(item.held(world)) << item.name;
  EXPECT_FALSE(scene.RemoveObject(plotFrame, "Default")) << "the plot left the scene";
}

// Closing the project (or the program) in the middle of a proofreading
// lost the points the user added, while the ones deleted were already gone
// from the project, and the session's regions and counts with them.
TEST_F(VoxelProjectCloseTest, AProofreadingStillRunningIsKeptAndResumesAfterReopening) {
  VoxelProject& project = Open();
  CountingPointManager& counting = *project.GetCountingPointManager();
  counting.EraseAllPoints();
  for (int i = 0; i < 150; ++i) counting.InsertPoint(glm::vec3(-7.5f + 0.1f * static_cast<float>(i)), 1);
  counting.SetupProofreading();
  counting.StartProofreading();
  ASSERT_EQ(counting.GetState(), 1);
  counting.AddTempPoint(glm::vec3(0.25f));
  const int region = project.GetCountProofreader()->GetCurrentRegion();
  core_.CloseProjects();

  VoxelProject& reopened = Open();
  CountingPointManager& kept = *reopened.GetCountingPointManager();
  EXPECT_EQ(kept.GetTotalCount(), 151) << "the addition is a counting point";
  kept.ResumeProofreading();
  EXPECT_EQ(kept.GetState(), 1);
  EXPECT_EQ(reopened.GetCountProofreader()->GetCurrentRegion(), region);
  EXPECT_EQ(reopened.GetCountProofreader()->GetAdditions(), 1);
  kept.StopProofreading();
  kept.EraseAllPoints();
}

}  // namespace
