// Surface extraction through the mesh manager's real chain on a converted
// label volume: block reads with their neighbour padding, marching cubes,
// the merge, the mesh jobs and the upload into the mesh set on Mesa's
// software rasteriser, then the saving of the new meshes and their loading
// by the next opening. No mask program is given: the stored labels are
// extracted as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "configsettings/configmanager.h"
#include "foundation/meshmanager/meshextractionplan.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectcreation.h"
#include "support/aheadview.h"
#include "support/densenoise.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/meshmeasures.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace {

using testing_support::BoundaryEdgeCount;
using testing_support::SurfaceArea;

constexpr int kLabelSide = 64;
constexpr uint16_t kBallLabel = 3;
constexpr uint16_t kCubeLabel = 5;
constexpr float kBallRadius = 12.0f;  // voxels
// The cube's voxels, 6 to 15 on every axis: inside the first block.
constexpr int kCubeFirst = 6;
constexpr int kCubeEnd = 16;

// A ball of label 3 about the volume's centre, across all eight blocks of
// level 1, and a cube of label 5 inside the first block; 16-bit labels, or
// 32-bit ones with the cube's label 65536 + 5.
class LabelBallReader : public IReader {
 public:
  explicit LabelBallReader(bool wide = false) : m_wide(wide) {}
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(m_wide ? Raster::R32 : Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          const glm::ivec3 v = offset + glm::ivec3(x, y, z);
          const uint16_t label = LabelAt(v);
          if (m_wide) {
            const uint32_t wide = label == kCubeLabel ? 65536u + label : label;
            reinterpret_cast<uint32_t*>(block.GetScanLinePtr(y, z))[x] = wide;
          } else {
            reinterpret_cast<uint16_t*>(block.GetScanLinePtr(y, z))[x] = label;
          }
        }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kLabelSide); }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return m_wide ? ProjectIO::UINT32 : ProjectIO::UINT16; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  static uint16_t LabelAt(const glm::ivec3& v) {
    const glm::vec3 centre(kLabelSide / 2.0f);
    if (glm::length(glm::vec3(v) + 0.5f - centre) < kBallRadius) return kBallLabel;
    const bool inCube = glm::all(glm::greaterThanEqual(v, glm::ivec3(kCubeFirst))) &&
                        glm::all(glm::lessThan(v, glm::ivec3(kCubeEnd)));
    return inCube ? kCubeLabel : 0;
  }

  bool m_wide;
};

// Three 8-bit channels: channel 2 holds 7 in the cube of the label volume,
// channels 0 and 1 hold 7 nowhere.
class ThreeChannelCubeReader : public IReader {
 public:
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(Raster::RGB8, size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          const glm::ivec3 v = offset + glm::ivec3(x, y, z);
          const bool inCube = glm::all(glm::greaterThanEqual(v, glm::ivec3(kCubeFirst))) &&
                              glm::all(glm::lessThan(v, glm::ivec3(kCubeEnd)));
          uint8_t* voxel = block.GetScanLinePtr(y, z) + 3 * x;
          voxel[0] = 1;
          voxel[1] = inCube ? 9 : 0;
          voxel[2] = inCube ? 7 : 0;
        }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kLabelSide); }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::ThreeChannels; }
  bool HasSupportOfArbitraryReads() const override { return true; }
};

// A dense 8-bit mask of many small bodies (smooth noise above its 80%
// quantile) across every block, large enough that the meshes' steps after
// the weld run on several threads and that its GL buffers are asked for
// while it is welded.
constexpr int kDenseSide = 96;
constexpr int kDenseLatticeSteps = 32;
// The bytes of vertices and indices from which the manager asks for a new
// mesh's buffers ahead (mapped where they do not share its arrays).
constexpr uint64_t kMappedAheadBytes = uint64_t{8} << 20;

class DenseNoiseReader : public IReader {
 public:
  DenseNoiseReader() : m_mask(testing_support::DenseNoiseMask(kDenseSide, kDenseLatticeSteps)) {}
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(Raster::R8, size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        std::memcpy(block.GetScanLinePtr(y, z), &m_mask[Index(offset + glm::ivec3(0, y, z))], size_t(size.x));
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kDenseSide); }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return true; }
  // The whole mask with a zero layer on every side.
  Raster PaddedVolume() const {
    Raster volume = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kDenseSide + 2));
    for (int z = 0; z < kDenseSide; ++z)
      for (int y = 0; y < kDenseSide; ++y)
        for (int x = 0; x < kDenseSide; ++x)
          reinterpret_cast<uint16_t*>(volume.GetScanLinePtr(y + 1, z + 1))[x + 1] = m_mask[Index({x, y, z})];
    return volume;
  }

 private:
  static size_t Index(const glm::ivec3& v) { return (size_t(v.z) * kDenseSide + size_t(v.y)) * kDenseSide + size_t(v.x); }
  std::vector<uint8_t> m_mask;
};

void ConvertInto(const boost::filesystem::path& folder, const std::string& name, std::shared_ptr<IReader> reader) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  {
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::move(reader)));
    driver.SetOutput(created);
    driver.Start();
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
}

class MeshExtractionGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new testing_support::TempFolder;
    ConvertInto(s_folder->Path(), "labels", std::make_shared<LabelBallReader>());
    ConvertInto(s_folder->Path(), "wide", std::make_shared<LabelBallReader>(true));
    ConvertInto(s_folder->Path(), "channels", std::make_shared<ThreeChannelCubeReader>());
    ConvertInto(s_folder->Path(), "dense", std::make_shared<DenseNoiseReader>());
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  static boost::filesystem::path ProjectFile() { return s_folder->Path() / "labels" / "labels.vqg"; }

  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::UseSourceShaders();
    project_ = ProjectIO::OpenProject(ProjectFile());
    ASSERT_TRUE(project_.Valid());
    ASSERT_EQ(project_.GetPyramidHeight(), 1);
    ASSERT_EQ(project_.GetTreeK(), 8);
    manager_ = std::make_unique<MeshManager>();
    manager_->InjectDB(ProjectIO::DBAccessor::Open(ProjectFile()), meshes_.Path() / "labels_meshes", false);
    set_ = std::make_shared<MeshSet>(nullptr, false, manager_.get());
    manager_->SetSegmentationMode(true);
    manager_->SetExtractionLevel(1);
  }
  void TearDown() override {
    set_.reset();
    manager_.reset();
  }

  // The manager's work to its end (or a generous time has passed).
  void RunUntilIdle() { EXPECT_TRUE(manager_->RunUntilIdle(60.0)); }
  bool Extract(const std::vector<uint16_t>& ids) {
    const bool started = manager_->CreateMesh(project_, nullptr, ids, 0, false, set_);
    RunUntilIdle();
    return started;
  }
  std::shared_ptr<SurfaceMesh> MeshEndingIn(const std::string& suffix) const {
    for (const auto& mesh : set_->GetMeshes()) {
      const std::string name = mesh->GetName();
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return mesh;
      }
    }
    return nullptr;
  }
  static std::vector<int> PushedBlocks(const testing_support::LogCapture& log) {
    std::vector<int> blocks;
    const std::regex pushed("Raster (\\d+) has been pushed to queue\\.");
    for (const std::string& call : log.Calls()) {
      std::smatch match;
      if (std::regex_search(call, match, pushed)) blocks.push_back(std::stoi(match[1]));
    }
    return blocks;
  }
  static void ExpectBox(SurfaceMesh& mesh, const glm::vec3& min, const glm::vec3& max, float tolerance) {
    glm::vec3 lo(0.0f);
    glm::vec3 hi(0.0f);
    mesh.GetBoundingBox(lo, hi);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(lo[axis], min[axis], tolerance) << mesh.GetName() << " axis " << axis;
      EXPECT_NEAR(hi[axis], max[axis], tolerance) << mesh.GetName() << " axis " << axis;
    }
  }

  static testing_support::TempFolder* s_folder;
  // The source shaders' search path goes with the test.
  testing_support::RestoredMounts mounts_;
  testing_support::FreshSettings settings_;
  testing_support::HiddenGLContext context_;
  testing_support::TempFolder meshes_;
  ProjectIO::Project project_;
  std::unique_ptr<MeshManager> manager_;
  std::shared_ptr<MeshSet> set_;
};

testing_support::TempFolder* MeshExtractionGLTest::s_folder = nullptr;

TEST_F(MeshExtractionGLTest, EachLabelGivesOneClosedMeshWhereItsVoxelsAre) {
  testing_support::LogCapture log;
  // 0 has no slot; 9 has no voxels.
  ASSERT_TRUE(Extract({kBallLabel, 0, kCubeLabel, 9}));
  EXPECT_EQ(PushedBlocks(log), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(log.Contains("Id 0 has no surface slot")) << log.Text();
  EXPECT_TRUE(log.Contains("All new meshes loaded.")) << log.Text();
  ASSERT_EQ(set_->GetMeshes().size(), 2u);
  EXPECT_EQ(set_->GetNewMeshCount(), 2u);
  const std::shared_ptr<SurfaceMesh> ball = MeshEndingIn("_3.obj");
  const std::shared_ptr<SurfaceMesh> cube = MeshEndingIn("_5.obj");
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(cube, nullptr);
  // Both share the project name and the date and time of the extraction.
  const std::string base = ball->GetName().substr(0, ball->GetName().size() - 6);
  EXPECT_EQ(cube->GetName(), base + "_5.obj");
  EXPECT_TRUE(std::regex_match(base, std::regex("labels_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}"))) << base;
  for (const auto& mesh : {ball, cube}) {
    EXPECT_TRUE(mesh->IsNew());
    EXPECT_GT(mesh->GetIndexCount(), 0);
    EXPECT_EQ(BoundaryEdgeCount(*mesh), 0u) << mesh->GetName() << " is not closed across the blocks";
  }
  // Surfaces pass halfway between the outermost voxel centres inside and
  // the first outside.
  ExpectBox(*ball, glm::vec3(20.0f), glm::vec3(44.0f), 0.01f);
  ExpectBox(*cube, glm::vec3(kCubeFirst), glm::vec3(kCubeEnd), 0.01f);
  // VTK's discrete marching cubes over the same labels agrees in area and
  // box.
  const boost::filesystem::path labels = meshes_.Path() / "labels.raw";
  {
    const Raster volume = LabelBallReader().ReadBlock(glm::ivec3(0), glm::ivec3(kLabelSide), 0);
    std::ofstream(labels.string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(volume.GetData()), static_cast<std::streamsize>(volume.GetLength()));
  }
  const std::map<int, testing_support::ReferenceSurface> vtk = testing_support::VtkLabelSurfaces(
      kLabelSide, {{kBallLabel, labels.string()}, {kCubeLabel, labels.string()}});
  ASSERT_EQ(vtk.size(), 2u) << "python3-vtk9 gave no surfaces";
  for (const auto& [mesh, label] : {std::make_pair(ball, kBallLabel), std::make_pair(cube, kCubeLabel)}) {
    const testing_support::ReferenceSurface& expected = vtk.at(label);
    EXPECT_NEAR(SurfaceArea(*mesh), expected.area, 0.02 * expected.area) << mesh->GetName();
    ExpectBox(*mesh, expected.min, expected.max, 1.0f);
  }
}

TEST_F(MeshExtractionGLTest, OnlyBlocksMeetingTheRoiAreQueuedAndAnEmptyRunEndsIdle) {
  struct RoiCase {
    const char* what;
    glm::vec3 min;
    glm::vec3 max;
    std::vector<int> pushed;
    size_t meshes;
  };
  const RoiCase cases[] = {
      {"inside the first block", glm::vec3(0.05f), glm::vec3(0.3f), {1}, 1},
      {"outside the volume", glm::vec3(1.2f), glm::vec3(1.5f), {}, 0},
      {"a box holding no label", glm::vec3(0.6f, 0.05f, 0.05f), glm::vec3(0.95f, 0.3f, 0.3f), {2}, 0},
  };
  for (const RoiCase& c : cases) {
    SCOPED_TRACE(c.what);
    set_ = std::make_shared<MeshSet>(nullptr, false, manager_.get());
    manager_->SetRoi(c.min, c.max);
    testing_support::LogCapture log;
    ASSERT_TRUE(Extract({kBallLabel, kCubeLabel}));
    EXPECT_EQ(PushedBlocks(log), c.pushed);
    EXPECT_EQ(set_->GetMeshes().size(), c.meshes);
    EXPECT_EQ(log.Contains("No mesh was found."), c.meshes == 0) << log.Text();
  }
}

// The workers read the blocks themselves, each holding a block while it
// reads the block's neighbours; a cache with no room for the next one must
// send it to the loader, not keep the worker waiting for room its own
// blocks hold. With room for two of the 64 KiB blocks the run ends within
// the blocks' wait and names the blocks it could not read; with room for
// all it gives the ball.
TEST_F(MeshExtractionGLTest, ACacheTooSmallForABlockAndItsNeighboursEndsTheRunAndSaysSo) {
  ConfigManager::SetIntVariable("meshBlockWaitSeconds", 1);
  const uint64_t blockBytes = uint64_t{32} * 32 * 32 * sizeof(uint16_t);
  project_.SetCacheSize(5 * blockBytes / 2);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Extract({kBallLabel}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_GT(manager_->GetUnreadBlockCount(), 0);

  project_.SetCacheSize(64 * blockBytes);
  set_ = std::make_shared<MeshSet>(nullptr, false, manager_.get());
  ASSERT_TRUE(Extract({kBallLabel}));
  EXPECT_EQ(manager_->GetUnreadBlockCount(), 0);
  const std::shared_ptr<SurfaceMesh> ball = MeshEndingIn("_3.obj");
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(BoundaryEdgeCount(*ball), 0u);
}

// The count at each hand-over to the render thread: the blocks outside the
// box leave at once, each stored block gives its unit back, the merge takes
// the guard unit for one per id and the empty id's goes, the upload ends it.
// Without a mask pass no block waits for the render thread: its walk
// follows its read on the worker.
TEST_F(MeshExtractionGLTest, ThePendingCountFollowsEachStepOfARunAndEndsAtZero) {
  // Blocks 1 and 5: the first block and the one above it in z.
  manager_->SetRoi(glm::vec3(0.05f), glm::vec3(0.3f, 0.3f, 0.8f));
  testing_support::LogCapture log;
  TaskManager& workers = manager_->GetTaskManager();
  // Every worker waits at a gate while the run is queued, so that the count
  // is read before a block can give its unit back.
  std::promise<void> opening;
  const std::shared_future<void> gate = opening.get_future().share();
  const size_t workerCount = workers.GetWorkerThreadIds().size();
  std::atomic<size_t> held{0};
  for (size_t w = 0; w < workerCount; ++w) {
    workers.AddTask([gate, &held] {
      ++held;
      gate.wait();
    });
  }
  const testing::AssertionResult allHeld = testing_support::WaitUntil(
      [&] { return held == workerCount; }, std::chrono::seconds(10), "every worker at the gate");
  const bool created = allHeld && manager_->CreateMesh(project_, nullptr, {kCubeLabel, 9}, 0, false, set_);
  const int32_t queuedCount = manager_->GetPendingCount();
  opening.set_value();
  ASSERT_TRUE(allHeld);
  ASSERT_TRUE(created);
  EXPECT_EQ(PushedBlocks(log), (std::vector<int>{1, 5}));
  EXPECT_EQ(queuedCount, 8 + 1 - 6) << "eight blocks and the guard, six outside the box";
  workers.WaitForAll();
  // Two stored blocks (3 to 1), the merge's one more id (2), id 9 empty (1):
  // the cube's upload waits for the frame.
  EXPECT_EQ(manager_->GetPendingCount(), 1);
  EXPECT_TRUE(log.Contains("merging per raster results"));
  EXPECT_TRUE(set_->GetMeshes().empty());
  manager_->Update();
  EXPECT_EQ(manager_->GetPendingCount(), 0);
  EXPECT_TRUE(log.Contains("All new meshes loaded.")) << log.Text();
  ASSERT_EQ(set_->GetMeshes().size(), 1u);
  EXPECT_NE(MeshEndingIn("_5.obj"), nullptr);
}

// The host's wait takes the pool's tasks on itself: even a pool without a
// worker reads, walks, welds and uploads every block's surface.
TEST_F(MeshExtractionGLTest, TheWaitingThreadDoesThePoolsWorkWhenThePoolHasNoWorker) {
  ASSERT_EQ(manager_->GetTaskManager().Start(0), 0);
  testing_support::LogCapture log;
  ASSERT_TRUE(Extract({kBallLabel, kCubeLabel}));
  EXPECT_EQ(PushedBlocks(log).size(), 8u);
  ASSERT_EQ(set_->GetMeshes().size(), 2u);
  const std::shared_ptr<SurfaceMesh> ball = MeshEndingIn("_3.obj");
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(BoundaryEdgeCount(*ball), 0u);
  ExpectBox(*ball, glm::vec3(20.0f), glm::vec3(44.0f), 0.01f);
}

TEST_F(MeshExtractionGLTest, TheLevelIsCappedAtTheHeightAndCoarserLevelsScaleToFullResolution) {
  manager_->SetExtractionLevel(9);
  testing_support::LogCapture log;
  ASSERT_TRUE(Extract({kBallLabel}));
  EXPECT_EQ(manager_->GetExtractionLevel(), 1);
  EXPECT_FLOAT_EQ(manager_->GetLevelScale(), 0.5f);
  EXPECT_EQ(PushedBlocks(log).size(), 8u);

  set_ = std::make_shared<MeshSet>(nullptr, false, manager_.get());
  manager_->SetExtractionLevel(0);
  testing_support::LogCapture rootLog;
  ASSERT_TRUE(Extract({kBallLabel}));
  EXPECT_EQ(PushedBlocks(rootLog), std::vector<int>{0});
  EXPECT_FLOAT_EQ(manager_->GetLevelScale(), 1.0f);
  const std::shared_ptr<SurfaceMesh> ball = MeshEndingIn("_3.obj");
  ASSERT_NE(ball, nullptr);
  // Half the voxels, each twice as long: the ball lands where it is at full
  // resolution, to within a coarse voxel.
  ExpectBox(*ball, glm::vec3(20.0f), glm::vec3(44.0f), 2.0f);
}

TEST_F(MeshExtractionGLTest, WithoutSplittingByIdThereIsOneMeshOrOnePerComponent) {
  manager_->SetSegmentationMode(false);
  ASSERT_TRUE(Extract({kBallLabel, kCubeLabel}));
  ASSERT_EQ(set_->GetMeshes().size(), 1u);
  EXPECT_NE(MeshEndingIn("_1.obj"), nullptr) << set_->GetMeshes()[0]->GetName();

  set_ = std::make_shared<MeshSet>(nullptr, false, manager_.get());
  ConfigManager::SetBoolVariable("mcConnectedComponents", true);
  ASSERT_TRUE(Extract({kBallLabel, kCubeLabel}));
  EXPECT_TRUE(manager_->GetConnectedComponents());
  ASSERT_EQ(set_->GetMeshes().size(), 2u);
  const std::shared_ptr<SurfaceMesh> first = MeshEndingIn("_0.obj");
  const std::shared_ptr<SurfaceMesh> second = MeshEndingIn("_1.obj");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The components are the cube and the ball, each closed.
  for (const auto& mesh : {first, second}) EXPECT_EQ(BoundaryEdgeCount(*mesh), 0u) << mesh->GetName();
}

TEST_F(MeshExtractionGLTest, AMultiChannelBlockSplitByIdReadsOnlyTheExtractionChannel) {
  project_ = ProjectIO::OpenProject(s_folder->Path() / "channels" / "channels.vqg");
  ASSERT_TRUE(project_.Valid());
  manager_->SetSegmentationMode(false);
  ConfigManager::SetBoolVariable("positiveMask", true);
  struct ChannelCase {
    int channel;
    size_t meshes;
  };
  // The 8-bit sample 7 is widened as a texture reads it, to its high byte,
  // and so matches the id an 8-bit project's intensity list gives it.
  constexpr uint16_t kWidenedSeven = 7 << 8;
  for (const ChannelCase& c : {ChannelCase{2, 1}, ChannelCase{1, 0}, ChannelCase{0, 0}}) {
    SCOPED_TRACE(c.channel);
    set_ = std::make_shared<MeshSet>(nullptr, false, manager_.get());
    manager_->SetMeshChannel(c.channel);
    ASSERT_TRUE(Extract({7, kWidenedSeven}));
    ASSERT_EQ(set_->GetMeshes().size(), c.meshes);
    if (c.meshes == 1) {
      EXPECT_NE(MeshEndingIn("_1792.obj"), nullptr);
      ExpectBox(*set_->GetMeshes()[0], glm::vec3(kCubeFirst), glm::vec3(kCubeEnd), 0.01f);
    }
  }
}

// 32-bit labels were widened to 16 bits by their top half: the ball's label
// 3 read as 0 and the cube's 65541 as 1. They are ids by value, and a label
// past 65535 is no id an extraction asks for.
TEST_F(MeshExtractionGLTest, ThirtyTwoBitLabelsAreExtractedByTheirValue) {
  project_ = ProjectIO::OpenProject(s_folder->Path() / "wide" / "wide.vqg");
  ASSERT_TRUE(project_.Valid());
  ASSERT_TRUE(Extract({kBallLabel, kCubeLabel, 1}));
  ASSERT_EQ(set_->GetMeshes().size(), 1u);
  const std::shared_ptr<SurfaceMesh> ball = MeshEndingIn("_3.obj");
  ASSERT_NE(ball, nullptr);
  const glm::vec3 centre(kLabelSide / 2.0f);
  ExpectBox(*ball, centre - kBallRadius, centre + kBallRadius, 1.0f);
}

TEST_F(MeshExtractionGLTest, SavedNewMeshesLoadAgainWhenTheProjectOpens) {
  ASSERT_TRUE(Extract({kBallLabel, kCubeLabel}));
  ASSERT_EQ(set_->GetMeshes().size(), 2u);
  testing_support::LogCapture log;
  manager_->SaveNewMeshes(set_);
  RunUntilIdle();
  EXPECT_TRUE(log.Contains("New meshes have been saved.")) << log.Text();
  EXPECT_EQ(set_->GetNewMeshCount(), 0u);
  std::vector<std::string> saved;
  for (const auto& mesh : set_->GetMeshes()) {
    EXPECT_FALSE(mesh->IsNew());
    EXPECT_EQ(mesh->GetVertices(), nullptr) << "the CPU copies go once stored";
    saved.push_back(mesh->GetName());
  }
  std::sort(saved.begin(), saved.end());
  // Saving again finds nothing new.
  manager_->SaveNewMeshes(set_);
  RunUntilIdle();

  EXPECT_EQ(testing_support::StoredMeshNames(ProjectFile(), meshes_.Path() / "labels_meshes"), saved);
}

// The application's chain (blocks, padding, the blocks' walks cut into
// slabs, the merge, normals, scaling in place, the surface mesh taking the
// weld's arrays over and its upload, which on the software rasteriser the
// tests run on draws from those arrays) gives the mesh the library gives
// for the whole volume at once: the same vertices in the same order and
// the same triangles, in the CPU arrays and in the buffers drawn.
// Triangles arrive in the order the slabs finish, so they are compared as
// a set, and the packed normals, whose float sums follow that order, to
// within one step of 1/127.
TEST_F(MeshExtractionGLTest, ADenseVolumeGivesTheMeshTheLibraryGivesForTheWholeVolume) {
  project_ = ProjectIO::OpenProject(s_folder->Path() / "dense" / "dense.vqg");
  ASSERT_TRUE(project_.Valid());
  manager_->SetExtractionLevel(project_.GetPyramidHeight());
  testing_support::LogCapture log;
  ASSERT_TRUE(Extract({1}));
  // The pool has two workers at least, so each block is cut.
  EXPECT_TRUE(std::regex_search(log.Text(), std::regex("Raster \\d+ is walked in [2-9] slabs\\."))) << log.Text();
  ASSERT_EQ(set_->GetMeshes().size(), 1u);
  SurfaceMesh& ours = *set_->GetMeshes()[0];
  // The run's lists are given back once its surface is welded.
  const RasterResultStore& kept = manager_->GetRasterResultStore();
  EXPECT_GT(kept.counts[0], 1);
  EXPECT_TRUE(kept.triangleLists[0].empty() && kept.vertexMaps[0].empty() && kept.entryTriangleLists[0].empty());

  RasterResultStore store;
  store.Reset(true);
  const ExtractionRegion region{0, 0, 0, kDenseSide + 1, kDenseSide + 1, kDenseSide + 1};
  MarchingCubes::ExtractSurfacePerLabel(DenseNoiseReader().PaddedVolume(), region, {1}, glm::ivec3(-1),
                                        glm::ivec3(kDenseSide), store, false);
  const std::shared_ptr<ExtractedMesh> library = MarchingCubes::MergeRasterResults(store, 0, 1, 1);
  library->ComputePackedNormals(1);
  TransformMeshVertices(*library,
                        MeshExtractionPlan::ScaleMatrix(project_.GetPyramidHeight(), manager_->GetExtractionLevel(),
                                                        project_.GetTreeK(), project_.GetVoxelSize()),
                        true, 1);
  ASSERT_GT(library->triangleCount, NQ::CollisionMesh::kPooledBuildTriangles) << "too small for the pooled steps";
  ASSERT_GE(16 * library->vertexCount + 12 * library->triangleCount, kMappedAheadBytes)
      << "too small for buffers asked for ahead: " << library->triangleCount << " triangles";
  ASSERT_EQ(uint64_t(ours.GetVertexCount()), library->vertexCount);
  ASSERT_EQ(uint64_t(ours.GetIndexCount()), 3 * library->triangleCount);
  ASSERT_EQ(ours.GetStride(), 4);
  int worstNormalStep = 0;
  for (uint64_t v = 0; v < library->vertexCount; ++v) {
    const float* vertex = ours.GetVertices() + 4 * v;
    const MeshVertex& expected = library->vertices[v];
    ASSERT_EQ(glm::vec3(vertex[0], vertex[1], vertex[2]), glm::vec3(expected.x, expected.y, expected.z)) << v;
    int8_t normal[4];
    std::memcpy(normal, vertex + 3, 4);
    for (int k = 0; k < 4; ++k) worstNormalStep = std::max(worstNormalStep, std::abs(normal[k] - expected.normal[k]));
  }
  EXPECT_LE(worstNormalStep, 1);
  const auto sortedTriangles = [&](auto indexAt) {
    std::vector<std::array<uint64_t, 3>> triangles(library->triangleCount);
    for (uint64_t t = 0; t < triangles.size(); ++t) triangles[t] = {indexAt(3 * t), indexAt(3 * t + 1), indexAt(3 * t + 2)};
    std::sort(triangles.begin(), triangles.end());
    return triangles;
  };
  const auto oursAt = [&](uint64_t i) -> uint64_t {
    return ours.GetIndices16() != nullptr ? ours.GetIndices16()[i] : ours.GetIndices32()[i];
  };
  EXPECT_EQ(sortedTriangles(oursAt), sortedTriangles([&](uint64_t i) { return library->indices[i]; }));
  NQ::VertexBuffers drawn = ours.GetBuffers();
  EXPECT_TRUE(drawn.SharesStores());
  std::vector<float> drawnVertices(4 * library->vertexCount);
  drawn.ReadVertices(drawnVertices.data(), ours.GetVertexCount(), 4);
  EXPECT_EQ(std::memcmp(drawnVertices.data(), ours.GetVertices(), drawnVertices.size() * sizeof(float)), 0);
  ASSERT_EQ(drawn.GetIndexSize(), 4);
  std::vector<uint32_t> drawnIndices(3 * library->triangleCount);
  drawn.ReadIndices(drawnIndices.data(), ours.GetIndexCount());
  EXPECT_EQ(std::memcmp(drawnIndices.data(), ours.GetIndices32(), drawnIndices.size() * sizeof(uint32_t)), 0);
  glm::vec3 low(0.0f);
  glm::vec3 high(0.0f);
  ours.GetBoundingBox(low, high);
  EXPECT_EQ(low, glm::vec3(library->boundsMin[0], library->boundsMin[1], library->boundsMin[2]));
  EXPECT_EQ(high, glm::vec3(library->boundsMax[0], library->boundsMax[1], library->boundsMax[2]));
  // The picking tree waits for the mesh's first draw, which this run never
  // makes; the first query builds it and it answers as over the triangles.
  ASSERT_NE(ours.GetCollisionMesh(), nullptr);
  EXPECT_TRUE(ours.GetCollisionMesh()->IsBuildHeld()) << "the upload started the picking tree's build";
  const glm::vec3 centre = (low + high) * 0.5f;
  EXPECT_LT(ours.IntersectRay(glm::vec3(centre.x, centre.y, low.z - 1.0f), glm::vec3(0, 0, 1)), 3.4e38f);
  EXPECT_FALSE(ours.IsDisjointFromBox(low, high));
}

}  // namespace
