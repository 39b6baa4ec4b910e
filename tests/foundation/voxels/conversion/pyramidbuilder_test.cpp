/*
 * Runs PyramidBuilder on small synthetic volumes and checks which blocks it hands to its writer
 * and what they hold. A fake reader computes voxels from a function, the builder works on a task
 * pool under a memory limit, and BlockStore gathers the results by frame and node. After
 * BuildFrame returns, the tests compare the store with values and node sets worked out separately
 * from the PyramidGeometry. Sources are read as whole planes or as boxes, and both ways must give
 * the same result. The last test makes the writer and then the reader fail, and looks at the error
 * kept by the builder.
 */
#include "foundation/voxels/conversion/pyramidbuilder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/voxels/fakereader.h"
#include "support/logcapture.h"
#include "taskmanager/taskmanager.h"

namespace {

using voxel_fixtures::FakeReader;

// In this mode an all-zero block is still written when a block below it holds data; kNone drops
// every all-zero block.
constexpr auto kAboveData = PyramidBuilder::ZeroBlocks::kAboveData;

// Collects written blocks in memory.
struct BlockStore {
  // Guards the map, so that the writer may be called from several threads at once.
  std::mutex mutex;
  std::map<std::pair<int, uint64_t>, Raster> blocks;

  // The returned function holds a pointer to this store, so the store must outlive every builder
  // that uses it. Writing a node twice replaces the entry, so the size of the map counts distinct
  // nodes, not calls.
  PyramidBuilder::BlockWriter Writer() {
    return [this](int frame, uint64_t node, const Raster& block) {
      std::lock_guard<std::mutex> lock(mutex);
      blocks[{frame, node}] = block;
      return true;
    };
  }
};

// The limit is in bytes: the 64 << 20 passed by the tests is 64 MiB.
MemoryReserver Reserver(uint64_t limit) {
  MemoryReserver reserver;
  reserver.SetLimit(limit);
  return reserver;
}

// Reads whole planes only, like the image-file readers.
class PlaneReader : public FakeReader {
 public:
  using FakeReader::FakeReader;
  bool HasSupportOfArbitraryReads() const override { return false; }
};

// Whose plane reads give nothing, like a file that cannot be read.
class FailingReader : public PlaneReader {
 public:
  using PlaneReader::PlaneReader;
  using FakeReader::ReadBlock;
  // The override would hide the base's other ReadBlock overloads, which the using-declaration
  // above keeps visible. The invalid Raster is what the builder has to notice as a failed read.
  Raster ReadBlock(glm::ivec3, glm::ivec3, int) override { return Raster(); }
};

// Stays within 1 to 200, so it fits a byte and is never 0: a zero in a block can then only mean
// padding. For example, (36, 19, 49) gives 36 + 57 + 343 = 436, 436 % 200 = 36, and so 37.
uint8_t Value(int x, int y, int z) { return static_cast<uint8_t>(1 + (x + 3 * y + 7 * z) % 200); }

TEST(PyramidBuilderTest, BuildsEveryLevelFromPlanesOrBoxes) {
  for (const bool planes : {true, false}) {
    const glm::ivec3 size(37, 20, 50);  // odd sizes: padded blocks at the far edges
    auto f = [](int x, int y, int z, int) { return static_cast<double>(Value(x, y, z)); };
    DataProvider source(planes ? std::make_shared<PlaneReader>(ProjectIO::UINT8, ProjectIO::SingleChannel, size, f)
                               : std::make_shared<FakeReader>(ProjectIO::UINT8, ProjectIO::SingleChannel, size, f));
    const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
    BlockStore store;
    TaskManager pool;
    PyramidBuilder builder(source, geometry, BlockDownsampler::Mode::Mean, kAboveData, store.Writer(), pool, 4,
                           Reserver(64 << 20));
    ASSERT_TRUE(builder.BuildFrame(0)) << builder.GetError();
    EXPECT_EQ(builder.GetUnitsDone(), builder.GetUnitsPerFrame());
    const int h = geometry.GetHeight();
    const glm::ivec3 b = geometry.GetBlockSize();
    // Finest level: the source, zero past its end.
    for (const auto& [key, block] : store.blocks) {
      const int level = geometry.GetLevelOfNode(key.second);
      // Only the finest level can be compared with the source voxel by voxel; coarser blocks hold
      // means and are just counted below.
      if (level != h) continue;
      const glm::ivec3 origin = geometry.GetCell(h, key.second) * b;
      for (int z = 0; z < b.z; ++z)
        for (int y = 0; y < b.y; ++y)
          for (int x = 0; x < b.x; ++x) {
            const glm::ivec3 p = origin + glm::ivec3(x, y, z);
            const bool inside = p.x < size.x && p.y < size.y && p.z < size.z;
            ASSERT_EQ(block.GetScanLinePtr(y, z)[x], inside ? Value(p.x, p.y, p.z) : 0);
          }
    }
    // Every level has its blocks (none is all zero here), the root among them.
    EXPECT_EQ(store.blocks.size(), geometry.GetNodeCount());
    ASSERT_TRUE(store.blocks.count({0, 0}));
  }
}

// A long, thin volume pads its grid far past the source in x and y: the
// blocks there are left out at every level, and every block that reaches
// the volume is built whole. A constant source keeps its value at every
// level inside the volume.
TEST(PyramidBuilderTest, ALongThinVolumeBuildsOnlyTheBlocksThatReachIt) {
  for (const bool planes : {true, false}) {
    SCOPED_TRACE(planes ? "planes" : "boxes");
    const glm::ivec3 size(5, 3, 2000);
    auto f = [](int, int, int, int) { return 7.0; };
    DataProvider source(planes ? std::make_shared<PlaneReader>(ProjectIO::UINT8, ProjectIO::SingleChannel, size, f)
                               : std::make_shared<FakeReader>(ProjectIO::UINT8, ProjectIO::SingleChannel, size, f));
    const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
    // Makes sure the case is a real one: the padded grid must be more than twice as wide as the
    // source, or there might be no blocks wholly in the padding to leave out.
    ASSERT_GT(geometry.GetPaddedExtent().x, 2 * size.x);
    BlockStore store;
    TaskManager pool;
    PyramidBuilder builder(source, geometry, BlockDownsampler::Mode::Mean, kAboveData, store.Writer(), pool, 4,
                           Reserver(64 << 20));
    ASSERT_TRUE(builder.BuildFrame(0)) << builder.GetError();
    EXPECT_EQ(builder.GetUnitsDone(), builder.GetUnitsPerFrame());
    const glm::ivec3 b = geometry.GetBlockSize();
    uint64_t expected = 0;
    for (int level = 0; level <= geometry.GetHeight(); ++level) {
      // Division rounded up, giving the number of blocks that touch the volume on each axis. With
      // blocks 4 wide, an extent of 5 gives (5 + 4 - 1) / 4 = 2, the second block being partly
      // padding.
      const glm::ivec3 reach = (geometry.GetVolumeExtentAtLevel(level) + b - 1) / b;
      expected += uint64_t(reach.x) * reach.y * reach.z;
    }
    EXPECT_EQ(store.blocks.size(), expected);
    for (const auto& [key, block] : store.blocks) {
      const int level = geometry.GetLevelOfNode(key.second);
      const glm::ivec3 origin = geometry.GetCell(level, key.second) * b;
      const glm::ivec3 extent = geometry.GetVolumeExtentAtLevel(level);
      for (int z = 0; z < b.z; ++z)
        for (int y = 0; y < b.y; ++y)
          for (int x = 0; x < b.x; ++x) {
            const glm::ivec3 p = origin + glm::ivec3(x, y, z);
            const bool inside = glm::all(glm::lessThan(p, extent));
            // Also shows that padding takes no part in the means: a voxel averaged from one column
            // of 7 and one of padding zeros would come to 3.5 instead of 7.
            ASSERT_EQ(block.GetScanLinePtr(y, z)[x], inside ? 7 : 0)
                << "level " << level << " at " << p.x << ", " << p.y << ", " << p.z;
          }
    }
  }
}

TEST(PyramidBuilderTest, AllZeroBlocksAreNotWritten) {
  DataProvider source(std::make_shared<FakeReader>(ProjectIO::UINT16, ProjectIO::SingleChannel,
                                                   glm::ivec3(64, 64, 64),
                                                   [](int x, int, int, int) { return x < 8 ? 5.0 : 0.0; }));
  // The finest blocks away from x = 0 have no data in or below them, so even kAboveData leaves
  // them out.
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(glm::ivec3(64));
  BlockStore store;
  TaskManager pool;
  PyramidBuilder builder(source, geometry, BlockDownsampler::Mode::Mean, kAboveData, store.Writer(), pool, 4,
                         Reserver(64 << 20));
  ASSERT_TRUE(builder.BuildFrame(0));
  // Only the four finest blocks at x = 0 and the root hold values.
  EXPECT_EQ(store.blocks.size(), 5u);
}

// Compares bytes, so it works for any sample type. A block of length 0 counts as all zero.
bool IsAllZero(const Raster& block) {
  return std::all_of(block.GetData(), block.GetData() + block.GetLength(), [](uint8_t b) { return b == 0; });
}

// A few isolated voxels of 1 among zeros: the mean of eight (or four)
// voxels rounds to 0, so every parent above them is all zero.
TEST(PyramidBuilderTest, AllZeroParentsAboveDataAreWrittenWhenAsked) {
  struct Case {
    const char* name;
    glm::ivec3 size;
    int k;
  };
  const Case cases[] = {
      {"octree, parents in halves (even depth)", {264, 12, 24}, 8},
      {"octree, parents from both children (odd depth)", {264, 12, 20}, 8},
      {"quadtree", {300, 12, 8}, 4},
  };
  // Clamped to each volume before use: (263, 11, 19) is the last voxel of the second case, but
  // becomes (263, 11, 7) in the quadtree case, which is 8 deep.
  const std::vector<glm::ivec3> dim = {{10, 2, 5}, {263, 11, 19}, {140, 7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PyramidGeometry geometry = PyramidGeometry::ForVolume(c.size);
    ASSERT_EQ(geometry.GetK(), c.k);
    // A height of 2 means at least three levels, so there are zero parents between the root and
    // the finest blocks, and zero blocks must themselves lead to written parents.
    ASSERT_GE(geometry.GetHeight(), 2);
    // Captures the case and the voxel list by reference, so it may only be used while this loop
    // pass lasts, as the sources below do.
    const auto f = [&](int x, int y, int z, int) {
      const glm::ivec3 p(x, y, z);
      return std::any_of(dim.begin(), dim.end(), [&](const glm::ivec3& d) { return glm::min(d, c.size - 1) == p; })
                 ? 1.0
                 : 0.0;
    };
    // Each dim voxel's finest block and, with kAboveData, every ancestor.
    std::set<uint64_t> finest;
    // Holds the finest nodes too. Ancestors shared by several voxels, such as the root, are kept
    // once.
    std::set<uint64_t> withAncestors;
    for (const glm::ivec3& d : dim) {
      const glm::ivec3 voxel = glm::min(d, c.size - 1);
      for (int level = 0; level <= geometry.GetHeight(); ++level) {
        // Each level up doubles the source span of a block. With a height of 3, a block at level 1
        // covers 1 << 2 = 4 block sizes per axis, and at level 3 just one.
        glm::ivec3 cell = voxel / (geometry.GetBlockSize() * (1 << (geometry.GetHeight() - level)));
        // The quadtree splits x and y only, so there is a single layer of cells in z.
        if (c.k == 4) cell.z = 0;
        const uint64_t node = geometry.GetNode(level, cell);
        withAncestors.insert(node);
        if (level == geometry.GetHeight()) finest.insert(node);
      }
    }
    for (const auto zeroBlocks : {PyramidBuilder::ZeroBlocks::kNone, kAboveData}) {
      DataProvider source(std::make_shared<PlaneReader>(ProjectIO::UINT8, ProjectIO::SingleChannel, c.size, f));
      BlockStore store;
      TaskManager pool;
      PyramidBuilder builder(source, geometry, BlockDownsampler::Mode::Mean, zeroBlocks, store.Writer(), pool, 4,
                             Reserver(256 << 20));
      ASSERT_TRUE(builder.BuildFrame(0)) << builder.GetError();
      std::set<uint64_t> written;
      for (const auto& [key, block] : store.blocks) {
        written.insert(key.second);
        // Written blocks must be nonzero exactly when they are finest ones, which confirms that
        // the means above really round to 0.
        EXPECT_EQ(IsAllZero(block), finest.count(key.second) == 0) << "node " << key.second;
      }
      // Comparing whole sets catches both a missing ancestor and a block written where nothing
      // lies below.
      EXPECT_EQ(written, zeroBlocks == kAboveData ? withAncestors : finest);
    }
  }
}

TEST(PyramidBuilderTest, ReadAndWriteFailuresFailTheBuildWithTheirCause) {
  // Created before the builds, so that it is in place when the read failure is logged.
  testing_support::LogCapture log;
  const glm::ivec3 size(40, 40, 40);
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
  // Shared by both builds, so the second one runs on a pool that a failed build has already used.
  TaskManager pool;
  {
    DataProvider source(std::make_shared<FakeReader>(ProjectIO::UINT8, ProjectIO::SingleChannel, size,
                                                     [](int, int, int, int) { return 1.0; }));
    PyramidBuilder builder(source, geometry, BlockDownsampler::Mode::Mean, kAboveData,
                           [](int, uint64_t, const Raster&) { return false; }, pool, 4, Reserver(64 << 20));
    EXPECT_FALSE(builder.BuildFrame(0));
    // rfind with position 0 matches only at the start of the text, so the message must begin with
    // the cause while the details after it are free.
    EXPECT_EQ(builder.GetError().rfind("Failed to write block", 0), 0u) << builder.GetError();
  }
  {
    DataProvider source(std::make_shared<FailingReader>(ProjectIO::UINT8, ProjectIO::SingleChannel,
                                                       size, [](int, int, int, int) { return 1.0; }));
    BlockStore store;
    PyramidBuilder builder(source, geometry, BlockDownsampler::Mode::Mean, kAboveData, store.Writer(), pool, 4,
                           Reserver(64 << 20));
    EXPECT_FALSE(builder.BuildFrame(0));
    EXPECT_EQ(builder.GetError().rfind("Failed to read plane", 0), 0u) << builder.GetError();
    // No plane could be read, so not even a partial or all-zero block may reach the writer.
    EXPECT_TRUE(store.blocks.empty());
    EXPECT_TRUE(log.Contains("Failed to read plane"));
  }
}

}  // namespace
