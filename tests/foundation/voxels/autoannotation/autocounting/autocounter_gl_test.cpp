// The automatic counter over a volume project, on Mesa's software
// rasteriser under Xvfb: a project of 300 x 300 x 120 voxels (blocks of
// 75 x 75 x 30) whose finest node textures the test fills with 200 noisy
// balls of radius 4, counted on both ways of running and against SciPy's
// distance transform and local maxima of the same voxels; the compute
// passes against the CPU passes; the choice of node and level
// per tile; a count dropped in the middle of its background run; a count
// without tiles; and the counter the project makes through the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/voxels/autoannotation/autocounting/autocounterdisfield.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/imageprocessing/autocount/gpu/autocountpath.h"
#include "foundation/voxels/imageprocessing/autocount/ballvolume.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "projectfileio/projectcreation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace fs = boost::filesystem;

const glm::ivec3 kCountedVolumeSize(300, 300, 120);
// The pyramid's finest blocks for that size (height 2, K = 8).
const glm::ivec3 kCountedBlockSize(75, 75, 30);
constexpr int kCountedBalls = 200;
constexpr float kCountedBallRadius = 4.0f;
// Balls stay this far from block faces, so no tile cuts one.
constexpr float kCountedBallMargin = 6.0f;

// `count` balls of the counted radius at least 12 voxels apart.
testing_support::BallLayout CountedBallLayout(int count, unsigned seed) {
  testing_support::BallLayout layout;
  layout.count = count;
  layout.radius = kCountedBallRadius;
  layout.spacing = 12.0f;
  layout.seed = seed;
  return layout;
}

// Balls each inside one block.
testing_support::BallVolume MakeCountedBalls() {
  testing_support::BallLayout layout = CountedBallLayout(kCountedBalls, 86);
  layout.propose = [](std::mt19937& random) {
    std::uniform_int_distribution<int> block(0, 3);
    std::uniform_real_distribution<float> along(0.0f, 1.0f);
    const glm::vec3 corner(glm::ivec3(block(random), block(random), block(random)) * kCountedBlockSize);
    const glm::vec3 room = glm::vec3(kCountedBlockSize) - 2.0f * kCountedBallMargin;
    return corner + kCountedBallMargin + glm::vec3(along(random), along(random), along(random)) * room;
  };
  return testing_support::MakeBallVolume(kCountedVolumeSize, layout);
}

// The blocks of the counts that need only a few tiles: the first two rows
// along x of the first slab, eight tiles that meet at faces along x.
const glm::ivec3 kFewCountedBlocks(4, 2, 1);

// Balls centred on the faces between neighbouring blocks along x, so that
// each lies half in one tile and half in the next; all in kFewCountedBlocks.
testing_support::BallVolume MakeSeamBalls() {
  testing_support::BallLayout layout = CountedBallLayout(24, 87);
  layout.propose = [](std::mt19937& random) {
    std::uniform_int_distribution<int> face(1, kFewCountedBlocks.x - 1);
    std::uniform_int_distribution<int> row(0, kFewCountedBlocks.y - 1);
    std::uniform_int_distribution<int> slab(0, kFewCountedBlocks.z - 1);
    std::uniform_real_distribution<float> along(0.0f, 1.0f);
    const glm::vec3 corner(glm::ivec3(0, row(random), slab(random)) * kCountedBlockSize);
    const glm::vec3 room = glm::vec3(kCountedBlockSize) - 2.0f * kCountedBallMargin;
    glm::vec3 centre = corner + kCountedBallMargin + glm::vec3(0.0f, along(random), along(random)) * room;
    centre.x = static_cast<float>(face(random) * kCountedBlockSize.x);
    return centre;
  };
  return testing_support::MakeBallVolume(kCountedVolumeSize, layout);
}

// A blank volume of the counted size: the test puts the balls straight
// into the node textures, so conversion only has to give the geometry.
class BlankCountedReader : public IReader {
 public:
  Raster ReadBlock(glm::ivec3, glm::ivec3 size, int) override { return Raster::ConstructEmpty(Raster::R8, size); }
  glm::ivec3 GetSize() const override { return kCountedVolumeSize; }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  ProjectIO::Channels GetChannelsCount() const override { return static_cast<ProjectIO::Channels>(1); }
  bool HasSupportOfArbitraryReads() const override { return true; }
};

fs::path ConvertCountedProject(const fs::path& folder) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, "balls", false);
  {
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::make_shared<BlankCountedReader>()));
    driver.SetOutput(created);
    driver.Start();
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
  return folder / "balls" / "balls.vqg";
}

Raster CutBlock(const Raster& volume, const glm::ivec3& origin, const glm::ivec3& size) {
  Raster block = Raster::ConstructEmpty(Raster::R8, size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      std::copy_n(volume.GetScanLinePtr(origin.y + y, origin.z + z) + origin.x, size.x, block.GetScanLinePtr(y, z));
  return block;
}

// Precision and recall at a match radius of 3 voxels, combined.
double CountF1(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& truth) {
  return testing_support::CountF1(found, truth, 3.0);
}

// SciPy's distance transform and local maxima over the same voxels, with
// a smoothing and window like the counter's kernel of 4 voxels.
std::vector<glm::vec3> PeerCentres(const Raster& volume) {
  const testing_support::TempFolder folder;
  const std::string raw(reinterpret_cast<const char*>(volume.GetData()), volume.GetLength());
  const std::string path = folder.WriteFile("balls.raw", raw).string();
  std::vector<glm::vec3> centres;
  for (const std::string& line : testing_support::CommandOutputLines(
           "/usr/bin/python3 " AUTOCOUNTER_PEER_SCRIPT " " + path + " 300 300 120 0.3 1.0 4 centres")) {
    glm::vec3 centre(0.0f);
    if (std::sscanf(line.c_str(), "%f %f %f", &centre.x, &centre.y, &centre.z) == 3) centres.push_back(centre);
  }
  return centres;
}

class AutoCounterGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  static void SetUpTestSuite() {
    VoxelProjectGLFixture::SetUpTestSuite();
    s_ballsProject = new fs::path(ConvertCountedProject(s_folder->Path()));
    s_balls = new testing_support::BallVolume(MakeCountedBalls());
  }
  static void TearDownTestSuite() {
    delete s_balls;
    delete s_ballsProject;
    VoxelProjectGLFixture::TearDownTestSuite();
  }
  void SetUp() override {
    VoxelProjectGLFixture::SetUp();
    ConfigManager::SetIntVariable("autoCountChn", 0);
    ConfigManager::SetFloatVariable("autoCountKernel", 4.0f);
    ConfigManager::SetBoolVariable("autoCountUseLowRes", false);
  }
  void TearDown() override {
    tasks_.Stop();
    VoxelProjectGLFixture::TearDown();
  }

  // The counted project with the balls in every finest node, found through
  // the counter's own tiling of the whole volume.
  std::unique_ptr<VoxelProject> OpenBalls() { return OpenBalls(*s_balls); }
  std::unique_ptr<VoxelProject> OpenBalls(const testing_support::BallVolume& balls) {
    std::unique_ptr<VoxelProject> project = OpenOwn(*s_ballsProject, nullptr);
    EXPECT_EQ(project->GetProjectFile().GetBlockSize(), kCountedBlockSize);
    AutoCounter counter(project.get(), &tasks_, 0.3f, false);
    const AutoCountTiling& tiling = counter.GetTiling();
    for (const AutoCountTiling::Tile& tile :
         tiling.SplitIntoTiles(counter.GetRegionMin(), counter.GetRegionMax())) {
      const AutoCountTiling::NodeBox node = tiling.FindNodeForBox(tile.worldMin, tile.worldMax);
      EXPECT_EQ(node.level, 2);
      const glm::ivec3 origin = tile.start - glm::ivec3(glm::round(node.min));
      project->GetOctree()->GetNodeByID(node.id)->Upload(CutBlock(balls.raster, origin, kCountedBlockSize));
    }
    return project;
  }

  // Render-thread jobs and worker climbs until the points are marked for
  // drawing; false after a minute.
  bool RunBackground(CountingPointManager& points) {
    for (int round = 0; round < 60000; ++round) {
      tasks_.Update();
      if (points.GetDrawTempPoints()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // A count on one path to its end, its points in voxels; none (a
  // failure) when the background run does not end. Without `path`, the
  // renderer chooses.
  std::vector<glm::vec3> CountInVoxels(VoxelProject& project, bool async,
                                       std::optional<AutoCountPath::Kind> path = std::nullopt) {
    CountingPointManager& points = *project.GetCountingPointManager();
    points.ClearTempPoints(true);
    auto counter = std::make_shared<AutoCounter>(&project, &tasks_, 0.3f, async);
    if (path) counter->ForcePath(*path);
    counter->Run();
    if (async && !RunBackground(points)) {
      ADD_FAILURE() << "the background count did not end";
      return {};
    }
    return InVoxels(points.GetTempPoints());
  }

  // Counts from now on cover kFewCountedBlocks only.
  static void CountTheFewBlocks(VoxelProject& project) {
    const glm::vec3 low = -glm::vec3(kCountedVolumeSize) * 0.5f;
    project.GetROIManager()->SetRoiBB(low, low + glm::vec3(kFewCountedBlocks * kCountedBlockSize), false);
  }

  static std::vector<glm::vec3> InVoxels(const std::vector<glm::vec3>& world) {
    std::vector<glm::vec3> voxels;
    for (const glm::vec3& p : world) voxels.push_back(p + glm::vec3(kCountedVolumeSize) * 0.5f);
    return voxels;
  }

  static fs::path* s_ballsProject;
  static testing_support::BallVolume* s_balls;
  TaskManager tasks_;
};

fs::path* AutoCounterGLTest::s_ballsProject = nullptr;
testing_support::BallVolume* AutoCounterGLTest::s_balls = nullptr;

TEST_F(AutoCounterGLTest, BothPathsFindTheBallsOfTheWholeVolumeAtLeastAsWellAsThePeer) {
  const std::vector<glm::vec3> peer = PeerCentres(s_balls->raster);
  ASSERT_FALSE(peer.empty());
  const double peerF1 = CountF1(peer, s_balls->centres);
  std::unique_ptr<VoxelProject> project = OpenBalls();
  CountingPointManager& points = *project->GetCountingPointManager();
  for (const bool async : {false, true}) {
    points.ClearTempPoints(true);
    testing_support::LogCapture log;
    auto counter = std::make_shared<AutoCounter>(project.get(), &tasks_, 0.3f, async);
    counter->Run();
    if (async) {
      EXPECT_FALSE(points.GetDrawTempPoints()) << "the background path returns at once";
      ASSERT_TRUE(RunBackground(points));
      EXPECT_FLOAT_EQ(counter->GetProgress(), 1.0f);
      const std::string text = log.Text();
      const size_t before = text.find(" points before filtering");
      ASSERT_NE(before, std::string::npos) << text;
      EXPECT_EQ(text.find(" points before filtering", before + 1), std::string::npos) << "once, after the last tile";
      const size_t after = text.find(" points after filtering");
      EXPECT_LT(before, after);
      EXPECT_LT(after, text.find("---------------------- time = "));
    } else {
      EXPECT_TRUE(points.GetDrawTempPoints());
      EXPECT_FALSE(log.Contains("points before filtering")) << "only the background path logs its merge";
    }
    const std::vector<glm::vec3> found = InVoxels(points.GetTempPoints());
    EXPECT_NEAR(static_cast<double>(found.size()), kCountedBalls, 0.05 * kCountedBalls) << "async " << async;
    EXPECT_GE(static_cast<double>(testing_support::CountPointsNear(found, s_balls->centres, 3.0)), 0.95 * found.size())
        << "precision, async " << async;
    EXPECT_GE(static_cast<double>(testing_support::CountPointsNear(s_balls->centres, found, 3.0)), 0.95 * kCountedBalls)
        << "recall, async " << async;
    EXPECT_GE(CountF1(found, s_balls->centres), peerF1) << "async " << async << ", " << peer.size() << " peer centres";
  }
}

// The largest per-axis offset, over the mean of every found point from the
// truth point nearest it, and that mean itself.
struct CentreOffsets {
  glm::vec3 mean{0.0f};
  float largest = 0.0f;
};
CentreOffsets OffsetsFromNearest(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& truth) {
  CentreOffsets offsets;
  if (found.empty()) return offsets;
  for (const glm::vec3& point : found) {
    const glm::vec3 nearest = *std::min_element(truth.begin(), truth.end(), [&point](const glm::vec3& a, const glm::vec3& b) {
      return glm::distance(a, point) < glm::distance(b, point);
    });
    const glm::vec3 offset = point - nearest;
    offsets.mean += offset;
    offsets.largest = std::max(offsets.largest, glm::max(std::abs(offset.x), glm::max(std::abs(offset.y), std::abs(offset.z))));
  }
  offsets.mean /= static_cast<float>(found.size());
  return offsets;
}

// The two paths count alike: the very same points, every ball on average
// at its own centre to within a fifth of a voxel on each axis (a peak lies
// on a voxel centre, so a single one may be half a voxel off and a little
// more where the noise moved it). The count covers the few blocks to stay
// quick.
TEST_F(AutoCounterGLTest, BothPathsPlaceEachBallAtItsCentreAndAtTheSamePlace) {
  std::unique_ptr<VoxelProject> project = OpenBalls();
  CountTheFewBlocks(*project);
  std::vector<glm::vec3> byPath[2];
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "background" : "synchronous");
    byPath[async] = CountInVoxels(*project, async);
    ASSERT_GE(byPath[async].size(), 10u);
    const CentreOffsets offsets = OffsetsFromNearest(byPath[async], s_balls->centres);
    EXPECT_LT(glm::max(std::abs(offsets.mean.x), glm::max(std::abs(offsets.mean.y), std::abs(offsets.mean.z))), 0.2f)
        << offsets.mean.x << ", " << offsets.mean.y << ", " << offsets.mean.z;
    EXPECT_LE(offsets.largest, 0.75f);
  }
  EXPECT_EQ(byPath[0], byPath[1]);
}

// The compute passes and the CPU passes make the same fields, so either
// path counts the very points the renderer's own choice counts, run in the
// background or not, over the few blocks and over the seams between tiles.
TEST_F(AutoCounterGLTest, TheComputePassesAndTheCpuPassesCountTheSamePoints) {
  const testing_support::BallVolume seams = MakeSeamBalls();
  const std::vector<const testing_support::BallVolume*> volumes{s_balls, &seams};
  for (const testing_support::BallVolume* balls : volumes) {
    std::unique_ptr<VoxelProject> project = OpenBalls(*balls);
    CountTheFewBlocks(*project);
    const std::vector<glm::vec3> chosen = CountInVoxels(*project, false);
    ASSERT_GE(chosen.size(), 10u);
    for (const AutoCountPath::Kind path : {AutoCountPath::Kind::kCpuPasses, AutoCountPath::Kind::kGpuFilters})
      for (const bool async : {false, true}) {
        SCOPED_TRACE(testing::Message() << (path == AutoCountPath::Kind::kGpuFilters ? "compute passes" : "CPU passes")
                                        << (async ? ", background" : ", synchronous"));
        EXPECT_EQ(CountInVoxels(*project, async, path), chosen);
      }
  }
}

// A cell cut by a tile's face climbs to a peak in both tiles: each path
// counts it once. The count covers just the blocks that hold the balls.
TEST_F(AutoCounterGLTest, ACellOnTheFaceBetweenTwoTilesIsCountedOnce) {
  const testing_support::BallVolume seams = MakeSeamBalls();
  ASSERT_GE(seams.centres.size(), 12u);
  std::unique_ptr<VoxelProject> project = OpenBalls(seams);
  CountTheFewBlocks(*project);
  {
    const AutoCounter seamCounter(project.get(), &tasks_, 0.3f, false);
    ASSERT_EQ(seamCounter.GetTiling().SplitIntoTiles(seamCounter.GetRegionMin(), seamCounter.GetRegionMax()).size(),
              static_cast<size_t>(kFewCountedBlocks.x * kFewCountedBlocks.y * kFewCountedBlocks.z))
        << "one tile per seam block";
  }
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "background" : "synchronous");
    const std::vector<glm::vec3> found = CountInVoxels(*project, async);
    EXPECT_EQ(found.size(), seams.centres.size());
    EXPECT_EQ(testing_support::CountPointsNear(seams.centres, found, 3.0), seams.centres.size());
    for (size_t i = 0; i < found.size(); ++i) {
      for (size_t j = i + 1; j < found.size(); ++j) {
        EXPECT_GT(glm::distance(found[i], found[j]), 3.0f) << "a cell counted twice near " << found[i].x << ", "
                                                            << found[i].y << ", " << found[i].z;
      }
    }
  }
}

TEST_F(AutoCounterGLTest, TilesAreReadFromTheFinestNodeHoldingDataOrTheRootWithLowResolution) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_ballsProject, nullptr);
  AutoCounter counter(project.get(), &tasks_, 0.3f, false);
  const AutoCountTiling& tiling = counter.GetTiling();
  const std::vector<AutoCountTiling::Tile> tiles =
      tiling.SplitIntoTiles(counter.GetRegionMin(), counter.GetRegionMax());
  ASSERT_EQ(tiles.size(), 4u * 4u * 4u) << "one tile per finest block";
  OctreeDriver& octree = *project->GetOctree();
  const AutoCountTiling::NodeBox leaf = tiling.FindNodeForBox(tiles[5].worldMin, tiles[5].worldMax);
  const int64_t parent = (leaf.id - 1) / 8;

  // Nothing loaded: every placeholder gives way, up to the root.
  AutoCounter::TileWork work = counter.PrepareTile(tiles[5], false);
  EXPECT_EQ(work.texture, octree.GetNodeByID(0));
  EXPECT_EQ(work.region.scale, glm::vec3(4.0f));

  // The parent holds data: level 1, two voxels per texture voxel.
  octree.GetNodeByID(parent)->Upload(Raster::ConstructEmpty(Raster::R8, kCountedBlockSize));
  work = counter.PrepareTile(tiles[5], false);
  EXPECT_EQ(work.texture, octree.GetNodeByID(parent));
  EXPECT_EQ(work.region.scale, glm::vec3(2.0f));
  EXPECT_EQ(work.region.size, glm::ivec3(40, 40, 16)) << "75 x 75 x 30 halved, padded to fours";

  // The tile's own node holds data.
  octree.GetNodeByID(leaf.id)->Upload(Raster::ConstructEmpty(Raster::R8, kCountedBlockSize));
  work = counter.PrepareTile(tiles[5], false);
  EXPECT_EQ(work.texture, octree.GetNodeByID(leaf.id));
  EXPECT_EQ(work.region.origin, glm::ivec3(0));
  EXPECT_EQ(work.region.size, glm::ivec3(76, 76, 32));
  EXPECT_EQ(work.region.scale, glm::vec3(1.0f));
  EXPECT_EQ(work.centre, tiles[5].worldMin + glm::vec3(38.0f, 38.0f, 16.0f)) << "the centre of the padded voxels";

  // Low resolution: the root at f(0) for every tile, loaded or not.
  for (const AutoCountTiling::Tile& tile : tiles) {
    work = counter.PrepareTile(tile, true);
    EXPECT_EQ(work.texture, octree.GetNodeByID(0));
    EXPECT_EQ(work.region.scale, glm::vec3(4.0f));
  }
}

// Over eight tiles, six of them still queued when it goes.
TEST_F(AutoCounterGLTest, ACountDroppedDuringItsBackgroundRunInsertsNothing) {
  std::unique_ptr<VoxelProject> project = OpenBalls();
  CountTheFewBlocks(*project);
  CountingPointManager& points = *project->GetCountingPointManager();
  auto counter = std::make_shared<AutoCounter>(project.get(), &tasks_, 0.3f, true);
  counter->Run();
  // Two tiles read back; their climbs may be running when it goes.
  tasks_.UpdateOne();
  tasks_.UpdateOne();
  const std::weak_ptr<AutoCounter> dropped = counter;
  counter.reset();
  for (int round = 0; round < 200; ++round) {
    tasks_.Update();
    tasks_.WaitForAll();
  }
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(points.GetTempPointCount(), 0);
  EXPECT_FALSE(points.GetDrawTempPoints());
}

TEST_F(AutoCounterGLTest, ARegionThinnerThanAVoxelEndsAtOnceWithItsEmptyPointsShown) {
  for (const bool async : {false, true}) {
    std::unique_ptr<VoxelProject> project = OpenOwn(*s_ballsProject, nullptr);
    project->GetROIManager()->SetRoiBB(glm::vec3(-10.0f, -10.0f, 0.0f), glm::vec3(10.0f, 10.0f, 0.5f), false);
    auto counter = std::make_shared<AutoCounter>(project.get(), &tasks_, 0.3f, async);
    counter->Run();
    EXPECT_FLOAT_EQ(counter->GetProgress(), 1.0f) << "async " << async;
    EXPECT_TRUE(project->GetCountingPointManager()->GetDrawTempPoints()) << "async " << async;
    EXPECT_EQ(project->GetCountingPointManager()->GetTempPointCount(), 0);
  }
}

TEST_F(AutoCounterGLTest, TheKernelIsAtLeastOneVoxelAndProgressCountsStartedTilesAndTheClimber) {
  std::unique_ptr<VoxelProject> project = OpenBalls();
  ConfigManager::SetFloatVariable("autoCountKernel", 0.3f);
  EXPECT_EQ(AutoCounter(project.get(), &tasks_, 0.3f, false).GetKernelVoxels(), glm::vec3(1.0f));
  ConfigManager::SetFloatVariable("autoCountKernel", 4.0f);

  // The first two blocks along x, in the first row and slab: two tiles.
  project->GetROIManager()->SetRoiBB(glm::vec3(-150.0f, -150.0f, -60.0f), glm::vec3(0.0f, -75.0f, -30.0f), false);
  auto counter = std::make_shared<AutoCounter>(project.get(), &tasks_, 0.3f, true);
  EXPECT_EQ(counter->GetKernelVoxels(), glm::vec3(4.0f));
  counter->Run();
  EXPECT_FLOAT_EQ(counter->GetProgress(), 0.0f) << "queued, none started";
  tasks_.UpdateOne();
  tasks_.WaitForAll();
  EXPECT_FLOAT_EQ(counter->GetProgress(), 0.1f) << "one of two climbs started, nothing merged";
  tasks_.UpdateOne();
  tasks_.WaitForAll();
  EXPECT_FLOAT_EQ(counter->GetProgress(), 1.0f) << "both started, and the merge ran to its end";

  // The foreground path counts no started tiles: 0.8 of the climber's
  // progress, which one tile's merge brings to 1. The tile is the block of
  // the first ball, and finds every ball of that block.
  const glm::ivec3 block(glm::floor(s_balls->centres[0] / glm::vec3(kCountedBlockSize)));
  const glm::vec3 blockMin = glm::vec3(block * kCountedBlockSize) - glm::vec3(kCountedVolumeSize) * 0.5f;
  project->GetROIManager()->SetRoiBB(blockMin, blockMin + glm::vec3(kCountedBlockSize), false);
  AutoCounter foreground(project.get(), &tasks_, 0.3f, false);
  foreground.Run();
  EXPECT_FLOAT_EQ(foreground.GetProgress(), 0.8f);
  const int counted = project->GetCountingPointManager()->GetTempPointCount();
  EXPECT_EQ(counted, std::count_if(s_balls->centres.begin(), s_balls->centres.end(), [&block](const glm::vec3& c) {
              return glm::ivec3(glm::floor(c / glm::vec3(kCountedBlockSize))) == block;
            }));
  // One run per counter.
  foreground.Run();
  EXPECT_EQ(project->GetCountingPointManager()->GetTempPointCount(), counted);
}

TEST_F(AutoCounterGLTest, AProjectsCountRequestRunsTheEnginesCounter) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, nullptr);
  EXPECT_TRUE(project->AreClimbersDone()) << "no count held";
  testing_support::LogCapture log;
  project->TiledConvolution(false);
  EXPECT_FALSE(log.Contains("Automatic counting is not available in this build.")) << log.Text();
  EXPECT_NE(dynamic_cast<AutoCounter*>(project->GetAutoCounter()), nullptr);
  EXPECT_TRUE(project->AreClimbersDone()) << "a synchronous count has ended on return";
  project->ResetAutoCounter();
  project->GetCountingPointManager()->ClearTempPoints(false);

  project->TiledConvolution(true);
  EXPECT_FALSE(project->AreClimbersDone());
  project->ResetAutoCounter();
  EXPECT_TRUE(project->AreClimbersDone());
}

}  // namespace
