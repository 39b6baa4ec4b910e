// The mesh manager's request queue and busy state, with extractors of the
// test's own (and without one, as a build without surface extraction is).
#include "projects/meshmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "support/logcapture.h"

namespace {

// A request passes from CreateMesh into a single waiting place, Update hands it to the installed
// extractor as a shared Job, and the manager stays busy until that job's Finish. The fixture holds
// the jobs in jobs_, so a test decides when the work ends, or leaves it unfinished.
class MeshManagerTest : public testing::Test {
 protected:
  // The extractor is set on the class, not on manager_, and the one from KeepJobs captures this
  // fixture: left installed, it would push into a destroyed jobs_ in a later test.
  void TearDown() override { MeshManager::SetExtractor(nullptr); }

  // Records the jobs it is handed and leaves them running.
  void KeepJobs() {
    MeshManager::SetExtractor([this](std::shared_ptr<MeshManager::Job> job) { jobs_.push_back(std::move(job)); });
  }

  std::vector<std::shared_ptr<MeshManager::Job>> jobs_;
  MeshManager manager_;
};

TEST_F(MeshManagerTest, WithoutAnExtractorEachRequestIsDroppedWithOneMessage) {
  testing_support::LogCapture log;
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {1, 2, 3}, 4, false));
  // CreateMesh only queues, so the missing extractor goes unnoticed until the first Update.
  EXPECT_TRUE(manager_.IsBusy());
  manager_.Update();
  // The second Update would log again if the dropped request had stayed in the queue.
  manager_.Update();
  EXPECT_FALSE(manager_.IsBusy());
  EXPECT_EQ(manager_.GetQueuedRequest(), nullptr);
  EXPECT_TRUE(log.Contains("Surface extraction is not available in this build: the request for 3 values of time "
                           "point 4 is dropped."))
      << log.Text();
  // Contains cannot tell one message from two, so each matching call adds 1 here.
  size_t messages = 0;
  for (const std::string& call : log.Calls()) messages += call.find("is dropped") != std::string::npos;
  EXPECT_EQ(messages, 1u);
}

TEST_F(MeshManagerTest, TheExtractorGetsTheRequestWithTheRoiAndChannelOfItsTime) {
  KeepJobs();
  manager_.SetMeshChannel(2);
  manager_.SetRoi(glm::vec3(0.25f), glm::vec3(0.5f, 0.75f, 1.0f));
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {7, 9}, 3, true));
  // Changes after the request belong to the next one.
  manager_.SetMeshChannel(0);
  manager_.SetRoi(glm::vec3(0.0f), glm::vec3(1.0f));
  EXPECT_TRUE(jobs_.empty()) << "the job starts with the frame update";
  manager_.Update();
  ASSERT_EQ(jobs_.size(), 1u);
  const MeshManager::Request& request = jobs_[0]->GetRequest();
  EXPECT_EQ(request.values, (std::vector<uint16_t>{7, 9}));
  EXPECT_EQ(request.timePoint, 3);
  EXPECT_TRUE(request.flag);
  EXPECT_EQ(request.channel, 2);
  EXPECT_EQ(request.roiMin, glm::vec3(0.25f));
  EXPECT_EQ(request.roiMax, glm::vec3(0.5f, 0.75f, 1.0f));
}

TEST_F(MeshManagerTest, BusyUntilTheJobFinishesAndRequestsMeanwhileAreRefused) {
  KeepJobs();
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {1}, 0, false));
  {
    testing_support::LogCapture log;
    // Nothing has reached the extractor yet: a waiting request alone is enough to refuse the next.
    EXPECT_FALSE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {2}, 0, false)) << "queued";
    EXPECT_TRUE(log.Contains("still running")) << log.Text();
  }
  manager_.Update();
  EXPECT_TRUE(manager_.IsBusy());
  EXPECT_FALSE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {2}, 0, false)) << "running";
  // Finish may come from a thread other than the manager's; the join makes sure it has returned
  // before the busy state is read.
  std::thread([job = jobs_[0]] { job->Finish(); }).join();
  EXPECT_FALSE(manager_.IsBusy());

  // A late second Finish of the first job leaves the next job running.
  ASSERT_TRUE(manager_.CreateMesh(ProjectIO::Project(), nullptr, {2}, 0, false));
  manager_.Update();
  ASSERT_EQ(jobs_.size(), 2u);
  // The end of a job counts only for that job, so a stale Finish cannot clear the busy state of
  // its successor.
  jobs_[0]->Finish();
  EXPECT_TRUE(manager_.IsBusy());
  jobs_[1]->Finish();
  EXPECT_FALSE(manager_.IsBusy());
}

TEST_F(MeshManagerTest, StopFlagsReachRunningJobsWhichMayOutliveTheManager) {
  KeepJobs();
  auto manager = std::make_unique<MeshManager>();
  ASSERT_TRUE(manager->CreateMesh(ProjectIO::Project(), nullptr, {1}, 0, false));
  manager->Update();
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_FALSE(jobs_[0]->ShouldStop());
  // Either flag alone must stop the job, hence each is tried by itself before both.
  for (const auto& [extraction, upload] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
    manager->SetStopFlags(extraction, upload);
    EXPECT_TRUE(jobs_[0]->ShouldStop()) << extraction << upload;
  }
  manager.reset();
  // The job still has to finish, and answer with the last flags set, once its manager is
  // destroyed.
  jobs_[0]->Finish();
  EXPECT_TRUE(jobs_[0]->ShouldStop());
}

}  // namespace

namespace {

TEST(MeshManagerResultStoreTest, ResetSizesTheSlotsAndEmptiesThem) {
  MeshManager manager;
  RasterResultStore& store = manager.GetRasterResultStore();
  store.Reset(true);
  EXPECT_TRUE(store.perLabel);
  EXPECT_EQ(store.SlotCount(), RasterResultStore::kPerLabelSlotCount);
  EdgeVertexMap vertices;
  vertices.Insert(6, glm::vec3(2.0f));
  // One triangle with all its corners on vertex 6, appended with 7, is counted at index 6, which
  // gives the second Reset something to clear.
  MarchingCubes::AppendRasterResult(store, vertices, {{6, 6, 6}}, 7);
  EXPECT_EQ(store.counts[6], 1);
  store.Reset(false);
  EXPECT_FALSE(store.perLabel);
  // Comparing with a one-element vector checks both that the slots shrank to one and that its
  // count is zero.
  EXPECT_EQ(store.counts, std::vector<int32_t>{0});
  EXPECT_EQ(store.vertexMaps.size(), 1u);
  EXPECT_TRUE(store.triangleLists[0].empty());
}

}  // namespace
