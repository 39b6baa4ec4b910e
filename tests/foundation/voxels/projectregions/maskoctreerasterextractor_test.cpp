#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/maskedproject.h"
#include "foundation/voxels/readers/openers.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/projectfixture.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/standardproject.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "support/faultstorage.h"
#include "support/heldworkers.h"
#include "support/logcapture.h"
#include "support/progressrecorder.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

using ProjectIO::PyramidNumbering;
using MaskIdAt = std::function<uint16_t(int x, int y, int z)>;

uint16_t ExtractedId(const Raster& raster, int x, int y, int z) {
  return reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z))[x];
}

// A project of 8-voxel blocks (no padding in its mask), or of the block
// size a test gives, with a mask file holding the blocks a test stores.
class MaskExtractorTest : public testing::Test {
 protected:
  void Open(int treeK, int height, int blockSide = 8) {
    testing_support::ProjectSpec spec;
    spec.treeK = treeK;
    spec.pyramidHeight = height;
    spec.blockSize = glm::ivec3(blockSide);
    blockSize_ = spec.blockSize;
    fixture_ = std::make_unique<testing_support::ProjectFixture>(spec, "masked");
    auto impl = std::make_shared<ProjectIO::StandardProject>();
    ASSERT_TRUE(impl->Open(fixture_->Path(), ProjectIO::DBAccessor()));
    project_ = ProjectIO::Project(impl);
    ASSERT_TRUE(mask_.Init(project_.GetPathToVqkFile(), treeK, spec.blockSize, 1, height));
    ASSERT_TRUE(mask_.Create());
  }
  int64_t NodeAt(int level, const glm::ivec3& voxel) const {
    const glm::vec3 span = MaskOctreeRasterExtractor::LevelVoxelSpan(project_.GetTreeK(), project_.GetPyramidHeight(), level);
    return PyramidNumbering::NodeAtPoint(project_.GetTreeK(), blockSize_, level, (glm::vec3(voxel) + 0.5f) / span);
  }
  // Stores the block of `level` holding `voxel` (full resolution), its
  // voxels given by `id` in block voxels (in the mask file's layout).
  void Store(int level, const glm::ivec3& voxel, const MaskIdAt& id) {
    const int64_t node = NodeAt(level, voxel);
    ASSERT_NE(mask_.AppendBlock(0, node), 0u);
    Raster block = Raster::ConstructEmpty(Raster::R16, blockSize_);
    for (int z = 0; z < blockSize_.z; ++z)
      for (int y = 0; y < blockSize_.y; ++y)
        for (int x = 0; x < blockSize_.x; ++x) reinterpret_cast<uint16_t*>(block.GetScanLinePtr(y, z))[x] = id(x, y, z);
    ASSERT_TRUE(mask_.WriteBlock(0, node, ProjectIO::MaskFile::ToStoredBlock(block)));
  }
  // Every block of the finest level, each filled with its node id.
  void StoreFinestLevel() {
    const glm::ivec3 dimensions = project_.GetProjectDimensionsInUnitVoxels();
    const int level = project_.GetPyramidHeight();
    for (int z = 0; z < dimensions.z; z += blockSize_.z)
      for (int y = 0; y < dimensions.y; y += blockSize_.y)
        for (int x = 0; x < dimensions.x; x += blockSize_.x) {
          const uint16_t node = static_cast<uint16_t>(NodeAt(level, {x, y, z}));
          Store(level, {x, y, z}, [node](int, int, int) { return node; });
        }
  }

  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
  std::unique_ptr<testing_support::ProjectFixture> fixture_;
  ProjectIO::Project project_;
  ProjectIO::MaskFile mask_;
  glm::ivec3 blockSize_{8};
};

TEST_F(MaskExtractorTest, FullResolutionReadsGiveEachBlocksIdsAndCoarserLevelsShrinkByTheTreesSplit) {
  struct Case {
    int treeK;
    glm::ivec3 dimensions;
    glm::ivec3 coarseSize;  // the whole volume read at level H - 1
  };
  for (const Case& c : {Case{8, {16, 16, 16}, {8, 8, 8}}, Case{4, {16, 16, 8}, {8, 8, 8}}}) {
    SCOPED_TRACE(c.treeK);
    Open(c.treeK, 1);
    ASSERT_EQ(project_.GetProjectDimensionsInUnitVoxels(), c.dimensions);
    StoreFinestLevel();
    Store(0, {0, 0, 0}, [](int, int, int) { return 100; });
    MaskOctreeRasterExtractor extractor(nullptr);

    const Raster full = extractor.GetCustomBlock(project_, 0, 1, glm::vec3(0.0f), glm::vec3(c.dimensions));
    ASSERT_EQ(full.GetSize(), c.dimensions);
    for (int z = 0; z < c.dimensions.z; ++z)
      for (int y = 0; y < c.dimensions.y; ++y)
        for (int x = 0; x < c.dimensions.x; ++x) ASSERT_EQ(ExtractedId(full, x, y, z), NodeAt(1, {x, y, z}));

    const Raster coarse = extractor.GetCustomBlock(project_, 0, 0, glm::vec3(0.0f), glm::vec3(c.dimensions));
    ASSERT_EQ(coarse.GetSize(), c.coarseSize);
    EXPECT_EQ(ExtractedId(coarse, 7, 7, c.coarseSize.z - 1), 100);
  }
}

TEST_F(MaskExtractorTest, ABlockStoredOnlyOneLevelCoarserIsUpsampledByTheTreesSplit) {
  const MaskIdAt pattern = [](int x, int y, int z) { return static_cast<uint16_t>(1 + x + 8 * y + 64 * z); };
  for (int treeK : {8, 4}) {
    SCOPED_TRACE(treeK);
    Open(treeK, 1);
    Store(0, {0, 0, 0}, pattern);
    MaskOctreeRasterExtractor extractor(nullptr);
    const glm::ivec3 dimensions = project_.GetProjectDimensionsInUnitVoxels();
    const Raster full = extractor.GetCustomBlock(project_, 0, 1, glm::vec3(0.0f), glm::vec3(dimensions));
    ASSERT_EQ(full.GetSize(), dimensions);
    for (int z = 0; z < dimensions.z; ++z)
      for (int y = 0; y < dimensions.y; ++y)
        for (int x = 0; x < dimensions.x; ++x)
          ASSERT_EQ(ExtractedId(full, x, y, z), pattern(x / 2, y / 2, treeK == 8 ? z / 2 : z)) << x << y << z;
  }
}

// Where one block of a level is stored and its neighbours only at the root,
// the root fills the neighbours' cells alone: the stored block keeps its
// own ids wherever the walk meets the root, also where a root voxel spans
// the seam (blocks of odd size).
TEST_F(MaskExtractorTest, ACoarserBlockFillsOnlyTheCellsOfTheMissingBlocks) {
  for (int side : {8, 7}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << side);
    Open(8, 1, side);
    Store(1, {0, 0, 0}, [](int, int, int) { return 7; });
    Store(0, {0, 0, 0}, [](int x, int y, int z) { return static_cast<uint16_t>(100 + x + 8 * y + 64 * z); });
    MaskOctreeRasterExtractor extractor(nullptr);
    const int whole = 2 * side;
    for (const glm::vec3& offset : {glm::vec3(0), glm::vec3(3, 5, 1)}) {
      const Raster read = extractor.GetCustomBlock(project_, 0, 1, offset, glm::vec3(whole) - offset);
      for (int z = int(offset.z); z < whole; ++z)
        for (int y = int(offset.y); y < whole; ++y)
          for (int x = int(offset.x); x < whole; ++x) {
            const bool stored = x < side && y < side && z < side;
            ASSERT_EQ(ExtractedId(read, x - int(offset.x), y - int(offset.y), z - int(offset.z)),
                      stored ? 7 : 100 + x / 2 + 8 * (y / 2) + 64 * (z / 2))
                << x << " " << y << " " << z;
          }
    }
  }
}

TEST_F(MaskExtractorTest, AFlatBoxReadsOneLayerAndVoxelsPastTheVolumeReadZero) {
  Open(8, 1);
  StoreFinestLevel();
  MaskOctreeRasterExtractor extractor(nullptr);
  const Raster flat = extractor.GetCustomBlock(project_, 0, 1, glm::vec3(3, 5, 9), glm::vec3(10, 8, 1));
  ASSERT_EQ(flat.GetSize(), glm::ivec3(10, 8, 1));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(ExtractedId(flat, x, y, 0), NodeAt(1, {3 + x, 5 + y, 9}));

  const Raster beyond = extractor.GetCustomBlock(project_, 0, 1, glm::vec3(8), glm::vec3(16));
  ASSERT_EQ(beyond.GetSize(), glm::ivec3(16));
  EXPECT_EQ(ExtractedId(beyond, 7, 7, 7), NodeAt(1, {15, 15, 15}));
  EXPECT_EQ(ExtractedId(beyond, 0, 0, 0), NodeAt(1, {8, 8, 8}));
  EXPECT_EQ(ExtractedId(beyond, 8, 0, 0), 0);
  EXPECT_EQ(ExtractedId(beyond, 0, 0, 8), 0);
  EXPECT_EQ(ExtractedId(beyond, 15, 15, 15), 0);
}

// A host (a script's numbers) may ask for any box: one the project cannot
// answer is refused with its reason, for reading and for writing, rather
// than read as zeros, overflowing the voxel arithmetic or taking more
// memory than the machine has.
TEST_F(MaskExtractorTest, ABoxTheProjectCannotAnswerIsRefusedForReadingAndWriting) {
  Open(8, 1);
  StoreFinestLevel();
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    int frame;
    int level;
    glm::vec3 offset;
    glm::vec3 size;
    const char* reason;
  };
  const Case cases[] = {
      {"finer than the finest level", 0, 2, glm::vec3(0), glm::vec3(4), "level 2 is not one of the project's 0 to 1"},
      {"negative level", 0, -1, glm::vec3(0), glm::vec3(4), "level -1 is not one of the project's 0 to 1"},
      {"frame past the last", 1, 1, glm::vec3(0), glm::vec3(4), "frame 1 is not one of the project's 1"},
      {"negative frame", -1, 1, glm::vec3(0), glm::vec3(4), "frame -1 is not one of the project's 1"},
      {"offset not a number", 0, 1, glm::vec3(nan, 0, 0), glm::vec3(4), "the box reaches past 16777216 voxels"},
      {"far away", 0, 1, glm::vec3(-1e9f, 0, 0), glm::vec3(4), "the box reaches past 16777216 voxels"},
      {"larger than memory", 0, 1, glm::vec3(0), glm::vec3(1e6f, 1e6f, 16),
       "the box of 1000000 x 1000000 x 16 voxels is larger than the"},
  };
  MaskOctreeRasterExtractor extractor(nullptr);
  const Raster paint = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(extractor.GetCustomBlock(project_, c.frame, c.level, c.offset, c.size).Valid());
    EXPECT_TRUE(log_.Contains(std::string("The mask box is not read: ") + c.reason)) << log_.Text();
    if (c.size != glm::vec3(4)) continue;
    std::set<uint64_t> changed;
    EXPECT_FALSE(extractor.PutCustomBlock(project_, nullptr, c.frame, c.level, c.offset, paint, changed));
    EXPECT_TRUE(log_.Contains(std::string("The mask box is not written: ") + c.reason)) << log_.Text();
    EXPECT_TRUE(changed.empty());
  }
  EXPECT_EQ(ExtractedId(extractor.GetCustomBlock(project_, 0, 1, glm::vec3(0), glm::vec3(4)), 1, 1, 1),
            NodeAt(1, {1, 1, 1}))
      << "the mask is as it was";
}

TEST_F(MaskExtractorTest, WritingRewritesTheStoredBlocksAndRefusesVoxelsWithoutABlockAtThatLevel) {
  Open(8, 1);
  // The lower four blocks (z < 8) at full resolution, the root covering
  // the rest.
  for (int y = 0; y < 16; y += 8)
    for (int x = 0; x < 16; x += 8) Store(1, {x, y, 0}, [](int, int, int) { return 1; });
  Store(0, {0, 0, 0}, [](int, int, int) { return 2; });
  Raster paint = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8, 8, 4));
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) reinterpret_cast<uint16_t*>(paint.GetScanLinePtr(y, z))[x] = 7;

  MaskOctreeRasterExtractor writer(nullptr);
  std::set<uint64_t> changed;
  EXPECT_TRUE(writer.PutCustomBlock(project_, nullptr, 0, 1, glm::vec3(4, 4, 2), paint, changed));
  EXPECT_EQ(changed, (std::set<uint64_t>{1, 2, 3, 4}));
  MaskOctreeRasterExtractor reader(nullptr);
  const Raster back = reader.GetCustomBlock(project_, 0, 1, glm::vec3(0), glm::vec3(16, 16, 8));
  for (int z = 0; z < 8; ++z)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool painted = x >= 4 && x < 12 && y >= 4 && y < 12 && z >= 2 && z < 6;
        ASSERT_EQ(ExtractedId(back, x, y, z), painted ? 7 : 1) << x << y << z;
      }

  // Reaching into z >= 8, where only the root holds the mask.
  changed.clear();
  EXPECT_FALSE(writer.PutCustomBlock(project_, nullptr, 0, 1, glm::vec3(4, 4, 6), paint, changed));
  EXPECT_TRUE(log_.Contains("Level diff is not zero"));
  EXPECT_TRUE(log_.Contains("128 painted voxels fall where the mask has no block at level 1"));
  EXPECT_EQ(changed, (std::set<uint64_t>{1, 2, 3, 4})) << "the root is left alone";
  MaskOctreeRasterExtractor again(nullptr);
  EXPECT_EQ(ExtractedId(again.GetCustomBlock(project_, 0, 0, glm::vec3(0), glm::vec3(16)), 4, 4, 7), 2);
}

class MaskFileCopyTest : public testing::Test {
 protected:
  void Drain(MaskOctreeRasterExtractor& extractor) {
    extractor.WaitForBackgroundWork();
    TaskManager::GetInstance().Update();
  }
  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  testing_support::ProgressRecorder progress_;
  MaskOctreeRasterExtractor extractor_{nullptr, &progress_};
  std::string source_ = (folder_ / "source.vqk").string();
  std::string copy_ = (folder_ / "copy.vqk").string();
};

TEST_F(MaskFileCopyTest, AFileGoesIn32KiBPiecesWithProgressBeforeEachAndTheBarClosesAfter) {
  std::string bytes(32768 * 5 / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  folder_.WriteFile("source.vqk", bytes);
  EXPECT_TRUE(extractor_.DuplicateVqkFile(source_, copy_));
  EXPECT_TRUE(extractor_.WaitForBackgroundWork());
  Drain(extractor_);
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Duplicating the Mask File", "close"}));
  EXPECT_EQ(progress_.fractions, (std::vector<float>{0.0f, 0.4f, 0.8f}));
  EXPECT_EQ(folder_.ReadFile("copy.vqk"), bytes);
}

TEST_F(MaskFileCopyTest, AnExistingDestinationOrAMissingSourceDoesNothingAndSaysWhy) {
  folder_.WriteFile("source.vqk", "mask");
  folder_.WriteFile("copy.vqk", "kept");
  EXPECT_FALSE(extractor_.DuplicateVqkFile(source_, copy_));
  EXPECT_TRUE(log_.Contains("The mask file " + source_ + " is not copied: " + copy_ + " exists.")) << log_.Text();
  const std::string none = (folder_ / "none.vqk").string();
  EXPECT_FALSE(extractor_.DuplicateVqkFile(none, (folder_ / "other.vqk").string()));
  EXPECT_TRUE(log_.Contains("The mask file " + none + " is not copied: there is no such file.")) << log_.Text();
  EXPECT_FALSE(extractor_.WaitForBackgroundWork()) << "nothing was copied";
  Drain(extractor_);
  EXPECT_TRUE(progress_.calls.empty());
  EXPECT_EQ(folder_.ReadFile("copy.vqk"), "kept");
  EXPECT_FALSE(boost::filesystem::exists(folder_ / "other.vqk"));
}

TEST_F(MaskFileCopyTest, AWriteThatFailsPartwayLeavesNoCopyAndSaysSo) {
  folder_.WriteFile("source.vqk", std::string(32768 * 3, 'm'));
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  {
    NQ::ScopedStorage scoped(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 2, ENOSPC);
    EXPECT_TRUE(extractor_.DuplicateVqkFile(source_, copy_));
    EXPECT_FALSE(extractor_.WaitForBackgroundWork());
    Drain(extractor_);
  }
  EXPECT_FALSE(boost::filesystem::exists(copy_)) << "half a mask file would open as a damaged one";
  EXPECT_TRUE(log_.Contains("Duplicating the mask file"));
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Duplicating the Mask File", "close"}));
  EXPECT_EQ(folder_.ReadFile("source.vqk"), std::string(32768 * 3, 'm'));
}

TEST_F(MaskFileCopyTest, ACancelledCopyLeavesNoDestinationAndASecondCopyWaitsItsTurn) {
  folder_.WriteFile("source.vqk", std::string(32768 * 3, 'm'));
  // Every worker of the pool held, so the copy starts only after the cancel.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  testing_support::HoldEveryWorker(TaskManager::GetInstance(), released);
  EXPECT_TRUE(extractor_.DuplicateVqkFile(source_, copy_));
  EXPECT_FALSE(extractor_.DuplicateVqkFile(source_, (folder_ / "second.vqk").string()));
  EXPECT_TRUE(log_.Contains("A mask file copy or export is running"));
  extractor_.SetShouldCancel(true);
  release.set_value();
  TaskManager::GetInstance().WaitForAll();
  EXPECT_FALSE(extractor_.WaitForBackgroundWork()) << "a cancelled copy is no copy";
  Drain(extractor_);
  EXPECT_FALSE(boost::filesystem::exists(copy_));
  EXPECT_FALSE(boost::filesystem::exists(folder_ / "second.vqk"));
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Duplicating the Mask File", "close"}));
  EXPECT_TRUE(progress_.fractions.empty());
}

TEST_F(MaskFileCopyTest, TheCopyOfAMaskFileOpensAsASoundMaskFile) {
  ProjectIO::MaskFile original;
  ASSERT_TRUE(original.Init(source_, 8, glm::ivec3(8), 1, 1));
  ASSERT_TRUE(original.Create());
  ASSERT_NE(original.AppendBlock(0, 3), 0u);
  Raster block = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8));
  reinterpret_cast<uint16_t*>(block.GetData())[5] = 9;
  ASSERT_TRUE(original.WriteBlock(0, 3, block));
  original.Close();
  extractor_.DuplicateVqkFile(source_, copy_);
  Drain(extractor_);
  ProjectIO::MaskFile copy;
  ASSERT_TRUE(copy.Init(copy_, 8, glm::ivec3(8), 1, 1));
  ASSERT_EQ(copy.Open(false), ProjectIO::MaskFile::OpenResult::kOpened);
  const Raster read = copy.ReadBlock(0, 3);
  ASSERT_TRUE(read.Valid());
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(read.GetData())[5], 9);
}

// The type, shape and values (C order) of TIFF files as tifffile reads
// them, one file after the other, in one interpreter.
std::string TiffFilesAsRead(const std::vector<boost::filesystem::path>& files) {
  std::string paths;
  for (const boost::filesystem::path& file : files) paths += " " + file.string();
  return testing_support::Python3Output(
      "import sys, tifffile\nfor f in sys.argv[1:]:\n a = tifffile.imread(f); "
      "print(a.dtype, a.shape); print(\" \".join(str(v) for v in a.ravel().tolist()))",
      paths);
}

std::string TiffFileAsRead(const boost::filesystem::path& file) { return TiffFilesAsRead({file}); }

// The same text for values given in C order.
std::string TiffTextOf(const std::string& type, const std::string& shape, const std::vector<int>& values) {
  std::ostringstream text;
  text << type << " " << shape << "\n";
  for (size_t i = 0; i < values.size(); ++i) text << (i > 0 ? " " : "") << values[i];
  text << "\n";
  return text.str();
}

// Layer z of the box (x and y from `offset`, `size`) of a function of the voxel.
std::vector<int> BoxSliceValues(const glm::ivec3& offset, const glm::ivec3& size, int z,
                                const std::function<int(int x, int y, int z)>& value) {
  std::vector<int> values;
  for (int y = offset.y; y < offset.y + size.y; ++y)
    for (int x = offset.x; x < offset.x + size.x; ++x) values.push_back(value(x, y, z));
  return values;
}

int FixtureMaskId(int x, int y, int z) { return voxel_fixtures::MaskedId({x, y, z}); }
int FixtureSample(int x, int y, int z) { return static_cast<int>(voxel_fixtures::MaskedIntensity(x, y, z, 0)); }

std::vector<int> MaskSliceIds(int z) {
  return BoxSliceValues(glm::ivec3(0), glm::ivec3(voxel_fixtures::kMaskedSide), z, FixtureMaskId);
}

class MaskTiffExportTest : public testing::Test {
 protected:
  void Drain() {
    extractor_.WaitForBackgroundWork();
    TaskManager::GetInstance().Update();
  }
  boost::filesystem::path MaskFile(const std::string& name, int n) const {
    char file[64];
    std::snprintf(file, sizeof file, "_C-0_Z-%05d.tiff", n);
    return out_ / "Mask" / (name + file);
  }
  boost::filesystem::path ImageFile(const std::string& name, int n) const {
    char file[64];
    std::snprintf(file, sizeof file, "_C-1_Z-%05d.tiff", n);
    return out_ / "Image" / (name + file);
  }

  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  testing_support::ProgressRecorder progress_;
  MaskOctreeRasterExtractor extractor_{nullptr, &progress_};
  boost::filesystem::path out_ = folder_ / "out";
};

TEST_F(MaskTiffExportTest, AProjectGivenOnlyAFolderAndChannelsWritesAMaskAndImagePairPerSlice) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT16, ProjectIO::SingleChannel, 1, "cube");
  const std::string name = project.GetProjectName();
  EXPECT_TRUE(extractor_.ExportTiffFile(project, out_.string() + "/", {0}));
  EXPECT_TRUE(extractor_.WaitForBackgroundWork());
  Drain();
  const int side = voxel_fixtures::kMaskedSide;
  for (int n = 0; n < side; ++n) {
    EXPECT_TRUE(boost::filesystem::exists(MaskFile(name, n))) << n;
    EXPECT_TRUE(boost::filesystem::exists(ImageFile(name, n))) << n;
  }
  EXPECT_FALSE(boost::filesystem::exists(MaskFile(name, side)));
  EXPECT_EQ(TiffFileAsRead(MaskFile(name, 11)), TiffTextOf("uint16", "(32, 32)", MaskSliceIds(11)));
  EXPECT_EQ(TiffFileAsRead(ImageFile(name, 7)),
            TiffTextOf("uint16", "(32, 32)", BoxSliceValues(glm::ivec3(0), glm::ivec3(side), 7, FixtureSample)));
  for (const boost::filesystem::path& file : {MaskFile(name, 11), ImageFile(name, 7)}) {
    const std::string info = testing_support::CommandOutput("/usr/bin/tiffinfo " + file.string() + " 2>&1");
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: min-is-black"), std::string::npos) << info;
    // The project's voxel size, as ImageJ reads it.
    const std::string calibration = testing_support::Python3Output(
        "import sys, tifffile\nwith tifffile.TiffFile(sys.argv[1]) as t:\n"
        " x = t.pages[0].tags[\"XResolution\"].value; m = t.imagej_metadata\n"
        " print(round(x[1] / x[0], 4), m.get(\"unit\"), m.get(\"spacing\"))",
        file.string());
    EXPECT_EQ(calibration, "0.5 " + project.GetVoxelUnit() + " 2\n") << file;
  }

  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Exporting Image and Mask Data", "close"}));
  ASSERT_EQ(progress_.fractions.size(), 2u * side);
  for (int n = 0; n < 2 * side; ++n) {
    EXPECT_GE(progress_.fractions[n], n < side ? 0.0f : 0.5f) << n;
    EXPECT_LT(progress_.fractions[n], n < side ? 0.5f : 1.0f) << n;
  }
}

TEST_F(MaskTiffExportTest, StereologyWritesIdsOnALowerFaceAsZeroAndKeepsTheRest) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT8, ProjectIO::SingleChannel, 1, "cube");
  extractor_.SetIsStereology(true);
  extractor_.ExportTiffFile(project, out_.string(), {});
  Drain();
  EXPECT_FALSE(boost::filesystem::exists(out_ / "Image"));
  for (int z : {11, 30}) {
    std::vector<int> ids = MaskSliceIds(z);
    std::replace(ids.begin(), ids.end(), 3, 0);
    EXPECT_EQ(TiffFileAsRead(MaskFile(project.GetProjectName(), z)), TiffTextOf("uint16", "(32, 32)", ids)) << z;
  }
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Exporting Image and Mask Data", "close"}));
}

TEST_F(MaskTiffExportTest, ATimeSeriesWritesAStackPerFrameAndAChannelChoiceItsChannels) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT8, ProjectIO::ThreeChannels, 3, "series");
  extractor_.ExportTiffFile(project, out_.string(), {0, 2}, true, glm::ivec3(1, 2, 3), glm::ivec3(4, 3, 2));
  Drain();
  const std::string name = project.GetProjectName();
  for (int n = 0; n < 3; ++n) {
    EXPECT_TRUE(boost::filesystem::exists(MaskFile(name, n)));
    EXPECT_TRUE(boost::filesystem::exists(ImageFile(name, n)));
  }
  EXPECT_FALSE(boost::filesystem::exists(MaskFile(name, 3)));
  std::vector<int> samples;
  for (int z = 3; z < 5; ++z)
    for (int y = 2; y < 5; ++y)
      for (int x = 1; x < 5; ++x)
        for (int c : {0, 2}) samples.push_back(static_cast<int>(voxel_fixtures::MaskedIntensity(x, y, z, c)) % 256);
  EXPECT_EQ(TiffFileAsRead(ImageFile(name, 2)), TiffTextOf("uint8", "(2, 3, 4, 2)", samples));
}

// A float volume's image files hold its values as floats in the source's
// units (the conversion stores them mapped onto 0 to 1), whether every
// channel is written or a choice of them; their bits read as integers, or
// the stored fractions, would be other numbers.
TEST_F(MaskTiffExportTest, AFloatProjectsImageFilesHoldItsSourceValuesAsFloats) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::FLOAT, ProjectIO::TwoChannels, 1, "floats");
  const std::string name = project.GetProjectName();
  const glm::ivec3 offset(1, 2, 3), size(3, 2, 1);
  std::ostringstream every, second;
  every << "float32 (2, 3, 2)";
  second << "float32 (2, 3)";
  for (int y = offset.y; y < offset.y + size.y; ++y)
    for (int x = offset.x; x < offset.x + size.x; ++x)
      for (int c : {0, 1}) {
        const double value = voxel_fixtures::MaskedIntensity(x, y, offset.z, c);
        every << " " << value;
        if (c == 1) second << " " << value;
      }
  const std::string script =
      "import sys, tifffile\na = tifffile.imread(sys.argv[1])\n"
      "print(a.dtype, a.shape, \" \".join(\"%g\" % v for v in a.ravel().tolist()))";
  extractor_.ExportTiffFile(project, out_.string(), {0, 1}, false, offset, size);
  Drain();
  EXPECT_EQ(testing_support::Python3Output(script, ImageFile(name, 0).string()), every.str() + "\n");
  extractor_.ExportTiffFile(project, out_.string(), {1}, false, offset, size);
  Drain();
  EXPECT_EQ(testing_support::Python3Output(script, ImageFile(name, 0).string()), second.str() + "\n");
}

// A signed source (int8, int16, int32) is stored shifted onto the unsigned
// range: its image files hold the file's own values as signed integers of
// its width, as numpy reads the file. A source stored rescaled (a DICOM
// image's Rescale Slope and Intercept) gives floats of its values; a
// project converted before the mapping was kept, its stored values as it
// always did.
TEST_F(MaskTiffExportTest, ImageFilesHoldTheSourcesValuesInTheSourcesKindOfSample) {
  struct Case {
    const char* nrrdType;  // a file of another program, or null for the engine's own cube
    int bytes;
    double scale;  // the value written = intensity x scale + offset
    double offset;
    double fileShift;  // the file holds the value written - fileShift
    const char* mapping;  // what the test leaves under "storedSampleMapping"; null keeps the conversion's
    const char* dtype;
  };
  const Case cases[] = {
      {"int8", 1, 2.0, -100.0, 0.0, nullptr, "int8"},
      {"int16", 2, 40.0, -2000.0, 0.0, nullptr, "int16"},
      {"int32", 4, 1000000.0, -50000000.0, 0.0, nullptr, "int32"},
      {nullptr, 2, 0.5, -1024.0, 0.0, R"({"offset": [-1024], "scale": [0.5]})", "float32"},
      {"int16", 2, 40.0, 30768.0, 32768.0, "", "uint16"},
  };
  const glm::ivec3 offset(1, 2, 5), size(4, 3, 1);
  const int side = voxel_fixtures::kMaskedSide;
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "source" + std::to_string(index++);
    SCOPED_TRACE(name);
    const auto value = [&c](int x, int y, int z) {
      return voxel_fixtures::MaskedIntensity(x, y, z, 0) * c.scale + c.offset;
    };
    ProjectIO::Project project;
    if (c.nrrdType != nullptr) {
      std::vector<int64_t> values;
      for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) values.push_back(static_cast<int64_t>(value(x, y, z) - c.fileShift));
      const std::string path = (folder_ / (name + ".nrrd")).string();
      voxel_fixtures::WriteNRRD(path, c.nrrdType, c.bytes, side, side, side, values);
      project = voxel_fixtures::MakeMaskedProjectFrom(folder_, OpenNRRD(path, false), name);
    } else {
      project = voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT16, ProjectIO::SingleChannel, 1, name);
    }
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    if (c.mapping != nullptr) {
      if (*c.mapping != '\0') {
        db.PutValue("storedSampleMapping", std::string(c.mapping));
      } else {
        ASSERT_TRUE(db.Delete("storedSampleMapping"));
      }
    }
    std::ostringstream expected;
    expected << c.dtype << " (3, 4)\n";
    for (int y = offset.y; y < offset.y + size.y; ++y)
      for (int x = offset.x; x < offset.x + size.x; ++x) {
        char text[32];
        std::snprintf(text, sizeof text, *c.dtype == 'f' ? "%.1f" : "%.0f", value(x, y, offset.z));
        expected << (x > offset.x || y > offset.y ? " " : "") << text;
      }
    ASSERT_TRUE(extractor_.ExportTiffFile(project, out_.string(), {0}, false, offset, size));
    Drain();
    EXPECT_EQ(TiffFileAsRead(ImageFile(name, 0)), expected.str() + "\n");
  }
}

// A throw on the export's worker (here from a host's listener, which runs
// there) fails that export, said in the log, instead of leaving the caller
// and every later export waiting for it forever.
TEST_F(MaskTiffExportTest, AnExportThatThrowsEndsAsFailedAndTheNextOneRuns) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT8, ProjectIO::SingleChannel, 1, "thrown");
  extractor_.SetExportProgressListener([](float) { throw std::runtime_error("the host's listener failed"); });
  ASSERT_TRUE(extractor_.ExportTiffFile(project, out_.string(), {0}, false, glm::ivec3(0), glm::ivec3(2, 2, 1)));
  EXPECT_FALSE(extractor_.WaitForBackgroundWork());
  Drain();
  EXPECT_TRUE(log_.Contains("the host's listener failed")) << log_.Text();
  extractor_.SetExportProgressListener(nullptr);
  ASSERT_TRUE(extractor_.ExportTiffFile(project, out_.string(), {0}, false, glm::ivec3(0), glm::ivec3(2, 2, 1)));
  EXPECT_TRUE(extractor_.WaitForBackgroundWork());
  Drain();
}

// A host lists the image channels by number and may give any box: a
// channel the project lacks or one listed twice, a box of negative size,
// one reaching past the exact voxel positions or one whose files would not
// fit in memory refuses the export before any folder or file is made.
TEST_F(MaskTiffExportTest, AChannelListOrABoxThatIsNoChoiceOfTheProjectsIsRefused) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT8, ProjectIO::ThreeChannels, 1, "rgb");
  struct Case {
    std::vector<int> channels;
    glm::ivec3 offset;
    glm::ivec3 size;
    std::string cause;
  };
  const glm::ivec3 whole(0);
  const Case cases[] = {
      {{3}, whole, whole, "channel 3 is not one of the project's 3"},
      {{0, -1}, whole, whole, "channel -1 is not one of the project's 3"},
      {{40}, whole, whole, "channel 40 is not one of the project's 3"},
      {{0, 2, 0}, whole, whole, "channel 0 is listed twice"},
      {{0}, whole, glm::ivec3(-4, 5, 2), "the box's size is negative"},
      {{0}, glm::ivec3(16777215, 0, 0), glm::ivec3(5, 5, 2), "the box reaches past 16777216 voxels"},
      {{0}, whole, glm::ivec3(1000000, 1000000, 2), "one file's 1000000 x 1000000 x 2 voxels are larger than the"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    EXPECT_FALSE(extractor_.ExportTiffFile(project, out_.string(), c.channels, true, c.offset, c.size));
    Drain();
    EXPECT_FALSE(boost::filesystem::exists(out_));
    EXPECT_TRUE(log_.Contains("The export into " + out_.string() + " is refused: " + c.cause)) << log_.Text();
  }
  EXPECT_TRUE(progress_.calls.empty());
}

// The 32-voxel cube is stored in two layers of 16-voxel blocks: a box
// across the layers' seam is read a layer at a time, and each of its files
// holds its own slice.
TEST_F(MaskTiffExportTest, ABoxAcrossTheBlockLayersGivesEachSliceItsOwnVoxels) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT16, ProjectIO::SingleChannel, 1, "cube");
  ASSERT_EQ(project.GetBlockSize().z, 16);
  const std::string name = project.GetProjectName();
  const glm::ivec3 offset(3, 1, 13);
  const glm::ivec3 size(20, 25, 6);
  extractor_.ExportTiffFile(project, out_.string(), {0}, true, offset, size);
  Drain();
  std::vector<boost::filesystem::path> files;
  std::string expected;
  for (int n = 0; n < size.z; ++n) {
    files.push_back(MaskFile(name, n));
    expected += TiffTextOf("uint16", "(25, 20)", BoxSliceValues(offset, size, offset.z + n, FixtureMaskId));
  }
  for (int n = 0; n < size.z; ++n) {
    files.push_back(ImageFile(name, n));
    expected += TiffTextOf("uint16", "(25, 20)", BoxSliceValues(offset, size, offset.z + n, FixtureSample));
  }
  EXPECT_EQ(TiffFilesAsRead(files), expected);
  EXPECT_FALSE(boost::filesystem::exists(MaskFile(name, size.z)));
}

// The cancel is checked before each file: one given before the export's
// first file leaves no file at all, closes the bar and frees the extractor
// for the next export.
TEST_F(MaskTiffExportTest, ACancelBeforeAFileWritesNoMoreFilesAndFreesTheExtractor) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT16, ProjectIO::SingleChannel, 1, "cube");
  const std::string name = project.GetProjectName();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  testing_support::HoldEveryWorker(TaskManager::GetInstance(), released);
  extractor_.ExportTiffFile(project, out_.string(), {0});
  extractor_.ExportTiffFile(project, (folder_ / "second").string(), {0});
  EXPECT_TRUE(log_.Contains("A mask file copy or export is running"));
  extractor_.SetShouldCancel(true);
  release.set_value();
  TaskManager::GetInstance().WaitForAll();
  EXPECT_FALSE(extractor_.WaitForBackgroundWork()) << "a cancelled export is not whole";
  Drain();
  EXPECT_FALSE(boost::filesystem::exists(MaskFile(name, 0)));
  EXPECT_FALSE(boost::filesystem::exists(ImageFile(name, 0)));
  EXPECT_FALSE(boost::filesystem::exists(folder_ / "second"));
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Exporting Image and Mask Data", "close"}));

  extractor_.ExportTiffFile(project, out_.string(), {}, true, glm::ivec3(0), glm::ivec3(4, 4, 2));
  Drain();
  EXPECT_TRUE(boost::filesystem::exists(MaskFile(name, 1)));
  EXPECT_FALSE(boost::filesystem::exists(MaskFile(name, 2)));
}

// A cancel given from the worker's own progress report after the second
// file is seen at the next file's check: those two files stay, and the
// image files, which follow all mask files, are never begun.
TEST_F(MaskTiffExportTest, ACancelAfterTwoFilesKeepsThemAndWritesNoImageFiles) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT16, ProjectIO::SingleChannel, 1, "cube");
  const std::string name = project.GetProjectName();
  std::vector<float> reported;
  extractor_.SetExportProgressListener([&](float fraction) {
    reported.push_back(fraction);
    if (reported.size() == 2) extractor_.SetShouldCancel(true);
  });
  extractor_.ExportTiffFile(project, out_.string(), {0});
  Drain();
  EXPECT_EQ(reported, (std::vector<float>{0.0f, 0.5f / voxel_fixtures::kMaskedSide}));
  EXPECT_EQ(TiffFileAsRead(MaskFile(name, 1)), TiffTextOf("uint16", "(32, 32)", MaskSliceIds(1)));
  EXPECT_TRUE(boost::filesystem::exists(MaskFile(name, 0)));
  EXPECT_FALSE(boost::filesystem::exists(MaskFile(name, 2)));
  EXPECT_TRUE(boost::filesystem::is_empty(out_ / "Image"));
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Exporting Image and Mask Data", "close"}));
  EXPECT_EQ(progress_.fractions, reported) << "the bar gets the same values on the render thread";
}

// A mask folder that cannot be made (a file holds its name): every mask
// file fails, the image files are still written, and the log and the bar's
// owner both hear how many of how many failed, before the bar closes.
TEST_F(MaskTiffExportTest, FilesThatCannotBeWrittenAreCountedForTheLogAndTheRoom) {
  const ProjectIO::Project project =
      voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT8, ProjectIO::SingleChannel, 1, "cube");
  const std::string name = project.GetProjectName();
  boost::filesystem::create_directories(out_);
  folder_.WriteFile("out/Mask", "not a folder");
  extractor_.ExportTiffFile(project, out_.string(), {0});
  EXPECT_FALSE(extractor_.WaitForBackgroundWork());
  Drain();
  const int side = voxel_fixtures::kMaskedSide;
  EXPECT_TRUE(boost::filesystem::exists(ImageFile(name, side - 1)));
  const std::string counted = std::to_string(side) + " of the " + std::to_string(2 * side) +
                              " export files could not be written.";
  EXPECT_TRUE(log_.Contains(counted)) << log_.Text();
  EXPECT_EQ(progress_.calls, (std::vector<std::string>{"open Exporting Image and Mask Data", "message " + counted,
                                                       "close"}));
}

// What the host hears of an export that leaves something out: a mask file
// that cannot be read gives no mask files (zeros would pass for an
// unpainted mask) and the image files still go out; a block that cannot
// be read, of the mask or of a time point of the image, is 0 in the files;
// a box without voxels writes nothing. Each is logged, told to the room and
// makes the export incomplete.
TEST_F(MaskTiffExportTest, AnExportThatLeavesSomethingOutSaysWhatAndIsNotWhole) {
  struct Case {
    std::string name;
    std::function<void(const ProjectIO::Project& project)> damage;
    int frames;
    glm::ivec3 size;
    int maskFiles;
    int imageFiles;
    std::string said;
  };
  const auto cut = [](const ProjectIO::Project& project) {
    const boost::filesystem::path file = project.GetPathToVqkFile();
    boost::filesystem::resize_file(file, boost::filesystem::file_size(file) / 2);
  };
  // A payload byte of the last block of the middle time point.
  const auto flipMiddleTimePoint = [](const ProjectIO::Project& project) {
    ProjectIO::ProjectFileReader reader;
    ASSERT_TRUE(reader.Open(project.GetPathToVqgFile()));
    uint64_t record = 0;
    for (int64_t node = 0; node < reader.GetIndex().nodesPerFrame; ++node) {
      if (reader.GetIndex().RecordOffset(1, node) != 0) record = reader.GetIndex().RecordOffset(1, node);
    }
    ASSERT_NE(record, 0u);
    std::FILE* handle = std::fopen(project.GetPathToVqgFile().string().c_str(), "r+b");
    ASSERT_NE(handle, nullptr);
    std::fseek(handle, static_cast<long>(record + 40), SEEK_SET);
    const int byte = std::fgetc(handle);
    std::fseek(handle, static_cast<long>(record + 40), SEEK_SET);
    std::fputc(byte ^ 0xFF, handle);
    std::fclose(handle);
  };
  // The start marker of the second record, a block of the finest level
  // (the first, after the 36-byte header, is the empty root): 24 bytes of
  // framing and the payload size stored at byte 4 of the first.
  const auto markSecondRecord = [](const ProjectIO::Project& project) {
    std::FILE* handle = std::fopen(project.GetPathToVqkFile().string().c_str(), "r+b");
    ASSERT_NE(handle, nullptr);
    uint8_t size[4] = {};
    std::fseek(handle, 36 + 4, SEEK_SET);
    ASSERT_EQ(std::fread(size, 1, 4, handle), 4u);
    std::fseek(handle, 36 + 24 + (size[0] | size[1] << 8 | size[2] << 16), SEEK_SET);
    std::fputc(0, handle);
    std::fclose(handle);
  };
  const int side = voxel_fixtures::kMaskedSide;
  const Case cases[] = {
      {"cut", cut, 1, glm::ivec3(0), 0, side, " cannot be read: no mask files are written."},
      {"marked", markSecondRecord, 1, glm::ivec3(0), side, side,
       " could not be read: the mask files hold 0 where they lie."},
      {"flat", nullptr, 1, glm::ivec3(4, 4, 0), 0, 0, "writes no files: its box holds no voxels."},
      {"damaged time point", flipMiddleTimePoint, 3, glm::ivec3(0), 3, 3,
       " could not be read: the image files hold 0 where they lie."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectIO::Project project =
        voxel_fixtures::MakeMaskedProject(folder_, ProjectIO::UINT8, ProjectIO::SingleChannel, c.frames, c.name);
    if (c.damage) c.damage(project);
    const boost::filesystem::path out = folder_ / (c.name + "-out");
    progress_.calls.clear();
    EXPECT_TRUE(extractor_.ExportTiffFile(project, out.string(), {0}, true, glm::ivec3(0), c.size));
    EXPECT_FALSE(extractor_.WaitForBackgroundWork());
    Drain();
    EXPECT_TRUE(log_.Contains(c.said)) << log_.Text();
    const auto filesIn = [](const boost::filesystem::path& folder) {
      if (!boost::filesystem::is_directory(folder)) return 0;
      return static_cast<int>(std::distance(boost::filesystem::directory_iterator(folder), {}));
    };
    EXPECT_EQ(filesIn(out / "Mask"), c.maskFiles);
    EXPECT_EQ(filesIn(out / "Image"), c.imageFiles);
    EXPECT_NE(std::find_if(progress_.calls.begin(), progress_.calls.end(),
                           [&](const std::string& call) { return call.find(c.said) != std::string::npos; }),
              progress_.calls.end())
        << "the room hears it too";
  }
  EXPECT_FALSE(extractor_.ExportTiffFile(ProjectIO::Project(), (folder_ / "none").string(), {}));
  EXPECT_TRUE(log_.Contains("is refused: the project is not open.")) << log_.Text();
}

}  // namespace
