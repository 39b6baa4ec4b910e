// The octree driver against a project whose loader the test drives
// (FakeStreamingProject) and a video-memory query the test sets, on a real
// context (Mesa's software rasteriser under Xvfb).
#include "foundation/voxels/octreedriver/octreedriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/fakestreamingproject.h"
#include "foundation/voxels/octreedriver/ivideomemoryquery.h"
#include "projectfileio/standardproject.h"
#include "support/logcapture.h"
#include "support/volumeglfixture.h"

namespace {

using testing_support::FakeStreamingProject;

// Video memory of `freeKiB` less what the driver's blocks take.
class FakeVideoMemory : public IVideoMemoryQuery {
 public:
  uint64_t GetFreeKiB(uint64_t residentBytes) override {
    const uint64_t residentKiB = residentBytes / 1024;
    return freeKiB > residentKiB ? freeKiB - residentKiB : 0;
  }
  uint64_t freeKiB = 1u << 20;
};

const OctreeBox kUnitBox{glm::vec3(0.0f), glm::vec3(1.0f)};

// The head at (0.5, 0.5, 3) looking down -z at the unit box.
OctreeViewInput Looking(const glm::vec3& head = glm::vec3(0.5f, 0.5f, 3.0f),
                        const OctreeBox& box = kUnitBox) {
  OctreeViewInput view;
  view.headPosition = head;
  view.headTransform = glm::inverse(
      glm::lookAt(head, head - glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  view.projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.007f, 100.0f);
  view.boundingBox = box;
  return view;
}

class OctreeDriverTest : public testing_support::VolumeGLTest {
 protected:
  void SetUp() override {
    VolumeGLTest::SetUp();
    StreamEverything(true);
  }

  // A driver over a fake project of `layout`, refining wherever it can.
  void Open(const ProjectIO::ProjectLayout& layout, const OctreeBox& box = kUnitBox) {
    project_ = std::make_shared<FakeStreamingProject>(layout);
    driver_ = std::make_unique<OctreeDriver>();
    ASSERT_TRUE(driver_->Init(ProjectIO::Project(project_), box, &memory_));
    driver_->SetPixelsPerRadian(1e6f);
  }
  std::vector<int64_t> RequestedNodes() const {
    std::vector<int64_t> nodes;
    for (const auto& request : driver_->GetRequests()) nodes.push_back(request.node);
    return nodes;
  }
  bool Resident(int64_t node) const { return driver_->GetNodeByID(node)->IsValid(); }

  FakeVideoMemory memory_;
  std::shared_ptr<FakeStreamingProject> project_;
  std::unique_ptr<OctreeDriver> driver_;
};

TEST_F(OctreeDriverTest, InitSizesTheTreeBlocksAndBudgets) {
  ProjectIO::ProjectLayout layout = FakeStreamingProject::Layout(8, 2, 64);
  layout.dataType = ProjectIO::UINT16;
  layout.channels = ProjectIO::TwoChannels;
  memory_.freeKiB = 1000000;
  Open(layout);
  EXPECT_EQ(driver_->GetTree().GetNodeCount(), 73);
  EXPECT_EQ(driver_->GetBlockBytes(), 1048576u);
  EXPECT_EQ(driver_->GetFixedGpuBudget(), 819200000u);
  EXPECT_EQ(driver_->GetMaxCachedBlockCount(), 781);
  EXPECT_NE(driver_->GetNodeByID(72), nullptr);
  EXPECT_EQ(driver_->GetNodeByID(73), nullptr);
  EXPECT_EQ(driver_->GetNodeByID(-1), nullptr);
  memory_.freeKiB = 0;
  Open(layout);
  EXPECT_EQ(driver_->GetFixedGpuBudget(), 27u * 1048576u);
  EXPECT_EQ(driver_->GetMaxCachedBlockCount(), 27);
}

TEST_F(OctreeDriverTest, MaxLevelSettingSetsTheFixedLevel) {
  const int cases[][2] = {{0, 5}, {2, 1}, {9, 5}};
  for (const auto& c : cases) {
    ConfigManager::SetIntVariable("maxLevel", c[0]);
    Open(FakeStreamingProject::Layout(4, 5, 8));
    EXPECT_EQ(driver_->GetFixedLevel(), c[1]) << "maxLevel " << c[0];
    EXPECT_EQ(driver_->GetMaxFixedLevel(), 5);
  }
}

TEST_F(OctreeDriverTest, RefusesPyramidsTooLargeToNumber) {
  testing_support::LogCapture log;
  OctreeDriver driver;
  project_ = std::make_shared<FakeStreamingProject>(FakeStreamingProject::Layout(8, 11, 8));
  EXPECT_FALSE(driver.Init(ProjectIO::Project(project_), kUnitBox, &memory_));
  EXPECT_FALSE(driver.GetError().empty());
  EXPECT_FALSE(driver.IsInitialised());
  driver.Update(Looking());
  EXPECT_EQ(driver.GetNodeByID(0), nullptr);
  EXPECT_TRUE(project_->Queued().empty());
}

TEST_F(OctreeDriverTest, RootIsFetchedEveryUpdateWhateverTheBudget) {
  memory_.freeKiB = 0;
  Open(FakeStreamingProject::Layout(8, 2, 16));
  driver_->Update(Looking());
  ASSERT_FALSE(project_->Queued().empty());
  EXPECT_EQ(project_->Queued().front(), 0);
  EXPECT_EQ(driver_->GetBlockState(0), BlockState::kQueued);
  // The root and its eight children.
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 9);
  project_->Deliver();
  driver_->Update(Looking());
  EXPECT_TRUE(Resident(0));
  // Without free video memory nothing else is uploaded, nor read: the
  // children wait unread, taking neither RAM nor a loader slot.
  EXPECT_EQ(driver_->GetResidentBlockCount(), 1);
  EXPECT_EQ(driver_->GetBlockState(1), BlockState::kUnrequested);
  EXPECT_EQ(project_->Queued(), std::vector<int64_t>{0});
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 8);
  // Waiting cannot improve the picture: one more block does not fit.
  EXPECT_TRUE(driver_->CanKeyFramingProceed());
}

TEST_F(OctreeDriverTest, RequestsGoNearestFirstAndAbsentBlocksAreNotAskedAgain) {
  Open(FakeStreamingProject::Layout(8, 2, 16));
  project_->Cache(0);
  project_->SetAbsent(3);
  driver_->Update(Looking());
  ASSERT_TRUE(Resident(0));
  const auto& requests = driver_->GetRequests();
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_TRUE(std::is_sorted(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
    return a.distance < b.distance;
  }));
  // The head is above the box: the four upper children (z bit set) first.
  const std::vector<int64_t> order = RequestedNodes();
  std::vector<int64_t> nearest(order.begin(), order.begin() + 4);
  std::sort(nearest.begin(), nearest.end());
  EXPECT_EQ(nearest, (std::vector<int64_t>{5, 6, 7, 8}));
  // The project queued them in that order (the root was cached).
  std::vector<int64_t> queued = RequestedNodes();
  queued.erase(std::remove(queued.begin(), queued.end(), 3), queued.end());
  EXPECT_EQ(project_->Queued(), queued);
  EXPECT_EQ(driver_->GetBlockState(3), BlockState::kAbsent);
  project_->ClearLog();
  project_->DropPending();
  driver_->Update(Looking());
  const std::vector<int64_t> again = RequestedNodes();
  EXPECT_EQ(std::count(again.begin(), again.end(), 3), 0);
  EXPECT_EQ(std::count(project_->Queued().begin(), project_->Queued().end(), 3), 0);
}

TEST_F(OctreeDriverTest, BlocksTheProjectDoesNotHoldTakeNoLoaderSlot) {
  // Two slots; the three nearest children (upper ones) are not in the file.
  ConfigManager::SetIntVariable("streamingLoaderSlots", 2);
  Open(FakeStreamingProject::Layout(8, 1, 16));
  project_->Cache(0);
  for (int64_t node : {5, 6, 7}) project_->SetAbsent(node);
  driver_->Update(Looking());
  const std::vector<int64_t>& queued = project_->Queued();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued.front(), 8);
  EXPECT_LE(queued.back(), 4);
  for (int64_t node : {5, 6, 7}) EXPECT_EQ(driver_->GetBlockState(node), BlockState::kAbsent) << node;
  EXPECT_EQ(driver_->GetStats().requestsInFlight, 2);
}

TEST_F(OctreeDriverTest, AnUpdateStopsUploadingAtTheCap) {
  // 256 KiB blocks and a 1 MiB cap: the test is made before each upload,
  // so five pass (the fifth goes over).
  ConfigManager::SetIntVariable("maxUploadMBPerUpdate", 1);
  Open(FakeStreamingProject::Layout(8, 1, 64));
  for (int64_t node = 0; node <= 8; ++node) project_->Cache(node);
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetStats().uploads, 5);
  EXPECT_EQ(driver_->GetStats().uploadedBytes, 5u * 262144u);
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 4);
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetStats().uploads, 4);
  EXPECT_EQ(driver_->GetResidentBlockCount(), 9);
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 0);
  EXPECT_TRUE(driver_->CanKeyFramingProceed());
}

TEST_F(OctreeDriverTest, StaleRequestsAreDroppedBeforeTheRead) {
  Open(FakeStreamingProject::Layout(8, 2, 16));
  project_->Cache(0);
  driver_->Update(Looking());
  ASSERT_EQ(project_->PendingCount(), 8u);
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 8);
  // The view no longer splits the root: every queued child is stale.
  driver_->SetPixelsPerRadian(1e-6f);
  driver_->Update(Looking());
  EXPECT_TRUE(driver_->GetRequests().empty());
  EXPECT_TRUE(project_->Deliver().empty());
  for (int64_t node = 1; node <= 8; ++node) {
    EXPECT_EQ(driver_->GetBlockState(node), BlockState::kUnrequested) << node;
  }
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 0);
}

TEST_F(OctreeDriverTest, QueuedRequestsSeeADeadTokenOnceTheDriverIsGone) {
  Open(FakeStreamingProject::Layout(8, 2, 16));
  project_->Cache(0);
  driver_->Update(Looking());
  ASSERT_EQ(project_->PendingCount(), 8u);
  driver_->Init(ProjectIO::Project(project_), kUnitBox, &memory_);
  EXPECT_EQ(project_->RunChecks(), std::vector<bool>(8, false));
  driver_->SetPixelsPerRadian(1e6f);
  driver_->Update(Looking());
  project_->DropPending();
  project_->Cache(0);
  driver_->Update(Looking());
  ASSERT_EQ(project_->PendingCount(), 8u);
  driver_.reset();
  EXPECT_EQ(project_->RunChecks(), std::vector<bool>(8, false));
}

TEST_F(OctreeDriverTest, DamagedBlocksLetTheParentStandIn) {
  Open(FakeStreamingProject::Layout(8, 1, 16));
  project_->Cache(0);
  for (int64_t node = 1; node <= 7; ++node) project_->Cache(node);
  project_->SetDamaged(8);
  driver_->Update(Looking());
  project_->Deliver();
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetBlockState(8), BlockState::kDamaged);
  // While a child is missing the root is drawn alone.
  driver_->Update(Looking());
  const std::vector<int64_t> requested = RequestedNodes();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), 8), 0);
  const auto drawList = driver_->BuildDrawList();
  ASSERT_EQ(drawList.size(), 7u);
  EXPECT_TRUE(std::none_of(drawList.begin(), drawList.end(),
                           [](const auto& entry) { return entry.node == 8 || entry.node == 0; }));
  // Nearest first: an upper child leads.
  EXPECT_GE(drawList.front().node, 5);
}

// Absent and damaged belong to one time point: a series whose first time
// point is dark holds no block of it, and a record damaged in one time
// point leaves the others whole.
TEST_F(OctreeDriverTest, BlocksOneTimePointLacksAreAskedForInTheNext) {
  Open(FakeStreamingProject::Layout(8, 1, 16, 3));
  for (int64_t node = 0; node <= 8; ++node) project_->SetAbsent(node, 0);
  project_->SetDamaged(8, 1);
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetBlockState(0), BlockState::kAbsent);
  EXPECT_TRUE(driver_->BuildDrawList().empty());
  const auto streamFrame = [&](int frame) {
    driver_->SetFrame(frame);
    for (int update = 0; update < 4; ++update) {
      driver_->Update(Looking());
      project_->Deliver();
    }
    driver_->Update(Looking());
  };
  streamFrame(1);
  EXPECT_TRUE(Resident(0));
  EXPECT_TRUE(Resident(5)) << "absent in the first time point only";
  EXPECT_EQ(driver_->GetBlockState(8), BlockState::kDamaged);
  EXPECT_EQ(driver_->BuildDrawList().size(), 7u);
  streamFrame(2);
  EXPECT_TRUE(Resident(8)) << "damaged in the second time point only";
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 0);
  EXPECT_EQ(driver_->BuildDrawList().size(), 8u);
  streamFrame(1);
  EXPECT_EQ(driver_->GetBlockState(8), BlockState::kDamaged) << "the damaged time point still says so";
  streamFrame(0);
  EXPECT_EQ(driver_->GetBlockState(0), BlockState::kAbsent);
  EXPECT_TRUE(driver_->BuildDrawList().empty());
}

// A file converted without the all-zero parents of its data (one dim
// voxel under an empty root): the view refines through them, read as
// zeros, down to the block that holds it.
TEST_F(OctreeDriverTest, TheViewRefinesThroughEmptyAncestorsToTheirStoredBlocks) {
  Open(FakeStreamingProject::Layout(8, 2, 16));
  const int64_t stored = 9;  // under node 1, under the root
  for (int64_t node = 0; node <= 72; ++node) {
    if (node == 0 || node == 1) {
      project_->SetEmptyAncestor(node);
    } else if (node != stored) {
      project_->SetAbsent(node);
    }
  }
  for (int update = 0; update < 6; ++update) {
    driver_->Update(Looking());
    project_->Deliver();
  }
  driver_->Update(Looking());
  EXPECT_TRUE(Resident(0));
  EXPECT_TRUE(Resident(1));
  EXPECT_TRUE(Resident(stored));
  EXPECT_EQ(driver_->GetBlockState(2), BlockState::kAbsent);
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 0);
  const auto drawList = driver_->BuildDrawList();
  ASSERT_EQ(drawList.size(), 1u);
  EXPECT_EQ(drawList.front().node, stored);
}

TEST_F(OctreeDriverTest, CoarserBlocksStandInWhileChildrenStream) {
  Open(FakeStreamingProject::Layout(8, 1, 16));
  project_->Cache(0);
  project_->Cache(1);
  driver_->Update(Looking());
  ASSERT_TRUE(Resident(1));
  const auto drawList = driver_->BuildDrawList();
  ASSERT_EQ(drawList.size(), 1u);
  EXPECT_EQ(drawList.front().node, 0);
}

TEST_F(OctreeDriverTest, LeastRecentlyUsedBlocksGoFirstUnderATightBudget) {
  // Fixed level 2 of a height-2 octree: 64 blocks against 27 of budget.
  memory_.freeKiB = 0;
  Open(FakeStreamingProject::Layout(8, 2, 16));
  for (int64_t node = 0; node < 73; ++node) project_->Cache(node);
  driver_->SetResolutionMode(1);
  driver_->UpdateFixedLevel(2, true);
  driver_->SetRoi(glm::vec3(0.0f), glm::vec3(0.5f, 1.0f, 1.0f));
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetResidentBlockCount(), 27);
  EXPECT_EQ(driver_->GetCountOfMissingBlock(), 5);
  const std::vector<int64_t> firstOrder = RequestedNodes();
  // The other half: every upload evicts the oldest block of the first half.
  driver_->SetRoi(glm::vec3(0.5f, 0.0f, 0.0f), glm::vec3(1.0f));
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetResidentBlockCount(), 27);
  EXPECT_EQ(driver_->GetStats().uploads, 27);
  EXPECT_EQ(driver_->GetStats().evictions, 27);
  for (size_t i = 0; i < 27; ++i) EXPECT_FALSE(Resident(firstOrder[i])) << i;
  // Without the ROI the view wants all 64 (the head is above the middle,
  // so each block of one half ranks like its mirror image in the other):
  // the farthest resident blocks make room for nearer ones of the first
  // half, and the best-ranked 27 stay.
  driver_->Update(Looking());
  EXPECT_GT(driver_->GetStats().evictions, 0);
  EXPECT_EQ(driver_->GetStats().evictions, driver_->GetStats().uploads);
  const auto& wanted = driver_->GetRequests();
  const BlockRank lowestUploaded = std::max_element(wanted.begin(), wanted.end(), [&](const auto& a, const auto& b) {
    return (Resident(a.node) ? a.rank : 0) < (Resident(b.node) ? b.rank : 0);
  })->rank;
  for (const auto& request : wanted) {
    if (!Resident(request.node)) {
      EXPECT_GE(request.rank, lowestUploaded) << request.node;
    }
  }
  // Blocks of the current view are not evicted for blocks that rank alike
  // or lower: the view is steady.
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetStats().evictions, 0);
  EXPECT_EQ(driver_->GetStats().uploads, 0);
}

TEST_F(OctreeDriverTest, AMovingCameraUnderATightBudgetNeverReadsBackWhatItJustEvicted) {
  // 4 KiB blocks over a box four times as long as it is deep, the video
  // memory holding 40 of its 73 blocks, and a project that keeps a read
  // only until the next update: whatever is evicted must be read again.
  memory_.freeKiB = 200;
  Open(FakeStreamingProject::Layout(8, 2, 16), OctreeBox{glm::vec3(0.0f), glm::vec3(4.0f, 1.0f, 1.0f)});
  int64_t evictions = 0;
  for (int frame = 0; frame < 60; ++frame) {
    project_->Deliver();
    const float x = 0.5f + 3.0f * static_cast<float>(frame) / 60.0f;
    driver_->Update(Looking(glm::vec3(x, 0.5f, 1.3f), driver_->GetRootBox()));
    project_->ForgetCached();
    evictions += driver_->GetStats().evictions;
    ASSERT_LE(static_cast<uint64_t>(driver_->GetResidentBlockCount()) * driver_->GetBlockBytes(),
              driver_->GetGpuBudget())
        << frame;
  }
  EXPECT_GT(evictions, 0);
  EXPECT_EQ(driver_->GetStats().rereadsOfEvicted, 0);
}

// The finest node whose box holds `point`.
int64_t FinestNodeAt(const OctreeTree& tree, OctreeBox box, const glm::vec3& point) {
  int64_t node = 0;
  while (tree.HasChildren(node)) {
    const glm::vec3 centre = box.Centre();
    const int i = (point.x >= centre.x ? 1 : 0) | (point.y >= centre.y ? 2 : 0) |
                  (tree.GetK() == 8 && point.z >= centre.z ? 4 : 0);
    node = tree.Child(node, i);
    box = OctreeTree::ChildBox(box, i, tree.GetK());
  }
  return node;
}

TEST_F(OctreeDriverTest, AMovingCameraOverTwiceItsRamBudgetKeepsTheNearestBlocksAndTheBudgets) {
  // A box four times as long as it is deep, 585 blocks of 512 bytes; the
  // project keeps half of them in RAM and the video memory 80, while the
  // view, seeing half the box down to the finest level, wants more. The
  // camera flies along the box and stops now and then until streaming
  // settles: then the finest block under the head is drawn, the blocks that
  // came first, now far behind, having made room for it.
  memory_.freeKiB = 50;
  Open(FakeStreamingProject::Layout(8, 3, 8), OctreeBox{glm::vec3(0.0f), glm::vec3(4.0f, 1.0f, 1.0f)});
  const uint64_t projectBytes = 585u * driver_->GetBlockBytes();
  project_->SetCacheSize(projectBytes / 2);
  int64_t evictions = 0;
  auto frame = [&](const glm::vec3& head) {
    project_->Deliver();
    driver_->Update(Looking(head, driver_->GetRootBox()));
    evictions += driver_->GetStats().evictions;
    EXPECT_LE(static_cast<uint64_t>(driver_->GetResidentBlockCount()) * driver_->GetBlockBytes(),
              driver_->GetGpuBudget());
    EXPECT_LE(project_->GetCacheSize(), projectBytes / 2);
  };
  for (int step = 0; step <= 60; ++step) {
    const float x = 0.3f + 3.4f * static_cast<float>(step) / 60.0f;
    const glm::vec3 head(x, 0.45f, 2.0f);
    frame(head);
    if (step % 10 != 0) continue;
    for (int settle = 0; settle < 6; ++settle) frame(head);
    const int64_t below = FinestNodeAt(driver_->GetTree(), driver_->GetRootBox(), glm::vec3(x, 0.45f, 0.95f));
    EXPECT_TRUE(Resident(below)) << "x " << x;
    const auto drawList = driver_->BuildDrawList();
    EXPECT_TRUE(std::any_of(drawList.begin(), drawList.end(),
                            [&](const auto& entry) { return entry.node == below; }))
        << "x " << x;
  }
  EXPECT_GT(evictions, 0);
  EXPECT_EQ(driver_->GetStats().rereadsOfEvicted, 0);
}

TEST_F(OctreeDriverTest, CacheReductionAndClearing) {
  Open(FakeStreamingProject::Layout(8, 1, 16));
  for (int64_t node = 0; node <= 8; ++node) project_->Cache(node);
  driver_->Update(Looking());
  ASSERT_EQ(driver_->GetResidentBlockCount(), 9);
  driver_->ReduceCacheByIDs({0, 4});
  EXPECT_EQ(driver_->GetResidentBlockCount(), 2);
  EXPECT_TRUE(Resident(4));
  EXPECT_FALSE(Resident(5));
  driver_->ReduceCacheByIDs({});
  EXPECT_EQ(driver_->GetResidentBlockCount(), 0);
  EXPECT_FALSE(Resident(0));
  driver_->Update(Looking());
  EXPECT_EQ(driver_->GetResidentBlockCount(), 9);
  driver_->ClearCache();
  EXPECT_EQ(driver_->GetResidentBlockCount(), 0);
  EXPECT_TRUE(driver_->BuildDrawList().size() <= 1u);
}

TEST_F(OctreeDriverTest, FixedLevelLimits) {
  Open(FakeStreamingProject::Layout(8, 4, 16));
  driver_->UpdateFixedLevel(7, true);
  EXPECT_EQ(driver_->GetFixedLevel(), 4);
  driver_->UpdateFixedLevel(7, false);
  EXPECT_EQ(driver_->GetFixedLevel(), 7);

  // One finest block of a height-3 octree over an 8-unit cube.
  memory_.freeKiB = 0;
  const OctreeBox cube{glm::vec3(0.0f), glm::vec3(8.0f)};
  Open(FakeStreamingProject::Layout(8, 3, 16), cube);
  driver_->SetResolutionMode(1);
  driver_->UpdateMaxFixedLevelByRoi(glm::vec3(2.0f, 3.0f, 4.0f), glm::vec3(3.0f, 4.0f, 5.0f));
  EXPECT_EQ(driver_->GetMaxFixedLevel(), 3);
  // The whole cube at 27 blocks: levels 0 and 1 (9 blocks) fit, level 2 not.
  driver_->UpdateMaxFixedLevelByRoi(glm::vec3(0.0f), glm::vec3(8.0f));
  EXPECT_EQ(driver_->GetMaxFixedLevel(), 1);
  EXPECT_EQ(driver_->GetFixedLevel(), 1);
  // Distance mode counts the stored ROI, never beyond the finest level.
  driver_->SetResolutionMode(0);
  driver_->SetRoi(glm::vec3(2.0f, 3.0f, 4.0f), glm::vec3(3.0f, 4.0f, 5.0f));
  driver_->UpdateMaxFixedLevelByRoi(glm::vec3(0.0f), glm::vec3(8.0f));
  EXPECT_EQ(driver_->GetMaxFixedLevel(), 3);

  // A flat volume has no levels to fix.
  Open(FakeStreamingProject::Layout(8, 3, 16), OctreeBox{glm::vec3(0.0f), glm::vec3(1.0f, 1.0f, 0.0f)});
  driver_->SetResolutionMode(2);
  driver_->UpdateMaxFixedLevelByRoi(glm::vec3(0.0f), glm::vec3(1.0f));
  EXPECT_EQ(driver_->GetResolutionMode(), 0);
  EXPECT_EQ(driver_->GetMaxFixedLevel(), 0);
  EXPECT_EQ(driver_->GetFixedLevel(), 0);
}

TEST_F(OctreeDriverTest, ForceHighResolutionStreamsTheAllowedLevelAndRestores) {
  ConfigManager::SetIntVariable("maxLevel", 3);
  Open(FakeStreamingProject::Layout(4, 6, 8));
  const uint64_t limit = 8u << 20;
  project_->SetCacheSize(limit);
  driver_->UpdateFixedLevel(5, false);
  project_->Cache(0);
  driver_->Update(Looking());
  ASSERT_GT(driver_->GetResidentBlockCount(), 0);

  driver_->SetForceHighRes(true);
  EXPECT_EQ(driver_->GetResolutionMode(), 1);
  EXPECT_EQ(driver_->GetFixedLevel(), 2);
  EXPECT_EQ(project_->GetMaxCacheSize(),
            std::max<uint64_t>(limit, ProjectIO::StandardProject::DefaultCacheSize()));
  driver_->Update(Looking());
  const std::vector<int64_t> requested = RequestedNodes();
  EXPECT_EQ(requested.size(), 16u);
  for (int64_t node : requested) EXPECT_EQ(driver_->GetTree().LevelOf(node), 2) << node;

  driver_->SetForceHighRes(false);
  EXPECT_EQ(driver_->GetResolutionMode(), 0);
  EXPECT_EQ(driver_->GetFixedLevel(), 5);
  EXPECT_EQ(project_->GetMaxCacheSize(), limit);
  EXPECT_EQ(driver_->GetResidentBlockCount(), 0);
  // Off without a previous on still empties the cache and restores nothing.
  driver_->Update(Looking());
  driver_->SetForceHighRes(false);
  EXPECT_EQ(driver_->GetResidentBlockCount(), 0);
  EXPECT_EQ(driver_->GetFixedLevel(), 5);
}

}  // namespace
