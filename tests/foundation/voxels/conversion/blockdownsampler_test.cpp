/*
 * Checks that child blocks are reduced to their parent block correctly, by mean or by picking, in
 * octrees and quadtrees. Most tests fill the children from a formula over the doubled grid, run
 * the downsampler, and work out the expected parent voxels from the same formula, without going
 * through the blocks. Absent children are passed as empty rasters. The last test instead runs a
 * whole volume through the pyramid builder, because only there is it known where the data ends and
 * padding begins.
 */
#include "foundation/voxels/conversion/blockdownsampler.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include <glm/gtc/packing.hpp>
#include <gtest/gtest.h>

#include "foundation/voxels/fakereader.h"
#include "foundation/voxels/conversion/pyramidbuilder.h"
#include "taskmanager/taskmanager.h"

namespace {

// T must be the type of one channel, not of a whole voxel. Channels are interleaved: in a
// two-channel float raster, x = 1 and channel = 1 lie (1 * 2 + 1) * 4 = 12 bytes into the row.
// Copying the bytes avoids any demand on alignment.
template <typename T>
T At(const Raster& r, int x, int y, int z, int channel = 0) {
  T value;
  const int channels = Raster::GetChannelCount(r.GetDataType());
  std::memcpy(&value, r.GetScanLinePtr(y, z) + (x * channels + channel) * sizeof(T), sizeof(T));
  return value;
}

// The counterpart of At, with the same offset. T has to match the raster's channel type, or the
// write lands on the wrong bytes.
template <typename T>
void Set(Raster& r, int x, int y, int z, int channel, T value) {
  const int channels = Raster::GetChannelCount(r.GetDataType());
  std::memcpy(r.GetScanLinePtr(y, z) + (x * channels + channel) * sizeof(T), &value, sizeof(T));
}

// K children of `block` whose voxel at combined coordinate (X, Y, Z) of the
// doubled grid holds f(X, Y, Z, channel).
template <typename T, typename F>
std::vector<Raster> Children(int k, Raster::DataType type, glm::ivec3 block, F f) {
  std::vector<Raster> children;
  const int channels = Raster::GetChannelCount(type);
  for (int digit = 0; digit < k; ++digit) {
    Raster child = Raster::ConstructEmpty(type, block);
    // Bit 0 of the digit moves the child along x, bit 1 along y and bit 2 along z, so digit 5
    // starts at (block.x, 0, block.z). With k = 4 the digits end at 3 and z stays 0.
    const glm::ivec3 origin((digit & 1) * block.x, ((digit >> 1) & 1) * block.y,
                            ((digit >> 2) & 1) * block.z);
    for (int z = 0; z < block.z; ++z)
      for (int y = 0; y < block.y; ++y)
        for (int x = 0; x < block.x; ++x)
          for (int c = 0; c < channels; ++c)
            Set<T>(child, x, y, z, c, f(origin.x + x, origin.y + y, origin.z + z, c));
    children.push_back(child);
  }
  return children;
}

// With a width of 3, parent voxel x = 1 averages combined columns 2 and 3, the last of one child
// and the first of the next.
TEST(BlockDownsamplerTest, OctreeMeanRoundsIntegersAcrossOddBlockSizes) {
  // Odd sizes make voxel pairs straddle two children along x and y.
  const glm::ivec3 block(3, 5, 3);
  // Each axis has its own weight, so mixed-up axes change the result. The largest value, at (5, 9,
  // 5), is 35 + 2700 + 5005 = 7740 and fits 16 bits.
  auto f = [](int x, int y, int z, int) { return static_cast<uint16_t>(x * 7 + y * 300 + z * 1001); };
  const auto children = Children<uint16_t>(8, Raster::R16, block, f);
  const Raster parent =
      BlockDownsampler::Downsample(children, 8, Raster::R16, block, BlockDownsampler::Mode::Mean);
  ASSERT_TRUE(parent.Valid());
  for (int z = 0; z < block.z; ++z)
    for (int y = 0; y < block.y; ++y)
      for (int x = 0; x < block.x; ++x) {
        uint32_t sum = 0;
        for (int d = 0; d < 8; ++d) sum += f(2 * x + (d & 1), 2 * y + ((d >> 1) & 1), 2 * z + (d >> 2), 0);
        // Adding 4 before dividing by 8 rounds to the nearest integer, halves upwards. At (0, 0,
        // 0) the sum is 28 + 1200 + 4004 = 5232, which gives 654.
        ASSERT_EQ(At<uint16_t>(parent, x, y, z), (sum + 4) / 8) << x << "," << y << "," << z;
      }
}

TEST(BlockDownsamplerTest, HalvesRoundUpAndSumsDoNotOverflow) {
  const glm::ivec3 block(2, 2, 2);
  // Four 1s and four 0s average to 0.5, which rounds to 1.
  auto half = [](int x, int, int, int) { return static_cast<uint8_t>(x % 2); };
  Raster parent = BlockDownsampler::Downsample(Children<uint8_t>(8, Raster::R8, block, half), 8,
                                               Raster::R8, block, BlockDownsampler::Mode::Mean);
  EXPECT_EQ(At<uint8_t>(parent, 0, 0, 0), 1);
  // Eight of these values add up to 2^35 - 8, so a sum kept in 32 bits would wrap and the mean
  // would come out wrong.
  auto top = [](int, int, int, int) { return 0xFFFFFFFFu; };
  parent = BlockDownsampler::Downsample(Children<uint32_t>(8, Raster::R32, block, top), 8,
                                        Raster::R32, block, BlockDownsampler::Mode::Mean);
  EXPECT_EQ(At<uint32_t>(parent, 1, 1, 1), 0xFFFFFFFFu);
}

// Every integer type through both trees, with an even width (rows average
// straight from the children), odd heights and depths (voxel pairs straddle
// two children along y and z), values near the top of the range and one
// absent child: each parent voxel is its children's rounded mean.
template <typename T>
void ExpectMeanOfEveryVoxel(int k, Raster::DataType type, T top) {
  const glm::ivec3 block(6, 5, 3);
  auto f = [top](int x, int y, int z, int) {
    // The subtrahend is cast to T first, so it cannot exceed `top` in 8 bits either, where up to
    // 976 would not fit. In 16 bits the values run from 64559 to 65535.
    return static_cast<T>(top - static_cast<T>((x * 7919 + y * 104729 + z * 31) % 977));
  };
  std::vector<Raster> children = Children<T>(k, type, block, f);
  children[1] = Raster();  // never written: zeros
  const Raster parent =
      BlockDownsampler::Downsample(children, k, type, block, BlockDownsampler::Mode::Mean);
  ASSERT_TRUE(parent.Valid());
  // An octree parent voxel covers 2 * 2 * 2 source voxels, a quadtree one only 2 * 2, since depth
  // is not halved.
  const int taps = k == 8 ? 8 : 4;
  for (int z = 0; z < block.z; ++z)
    for (int y = 0; y < block.y; ++y)
      for (int x = 0; x < block.x; ++x) {
        uint64_t sum = 0;
        for (int d = 0; d < taps; ++d) {
          const glm::ivec3 q(2 * x + (d & 1), 2 * y + ((d >> 1) & 1), k == 8 ? 2 * z + (d >> 2) : z);
          // The region of child 1: upper half in x, lower half in y and, in an octree, lower half
          // in z. Its voxels add nothing to the sum, but the divisor stays at `taps`, so an absent
          // child pulls the mean down as zeros would.
          const bool absent = q.x >= block.x && q.y < block.y && (k == 4 || q.z < block.z);
          if (!absent) sum += f(q.x, q.y, q.z, 0);
        }
        ASSERT_EQ(At<T>(parent, x, y, z), (sum + taps / 2) / taps)
            << "k " << k << " at " << x << "," << y << "," << z;
      }
}

TEST(BlockDownsamplerTest, IntegerMeansOfEveryVoxelInBothTrees) {
  for (const int k : {8, 4}) {
    ExpectMeanOfEveryVoxel<uint8_t>(k, Raster::R8, 0xFF);
    ExpectMeanOfEveryVoxel<uint16_t>(k, Raster::R16, 0xFFFF);
    ExpectMeanOfEveryVoxel<uint32_t>(k, Raster::R32, 0xFFFFFFFFu);
  }
}

TEST(BlockDownsamplerTest, QuadtreeKeepsDepthAndAveragesEachChannelInFloat) {
  const glm::ivec3 block(2, 2, 3);
  auto f = [](int x, int y, int z, int c) { return 0.25f * x + y + 10.0f * z + 100.0f * c; };
  const Raster parent = BlockDownsampler::Downsample(Children<float>(4, Raster::RGF, block, f), 4,
                                                     Raster::RGF, block,
                                                     BlockDownsampler::Mode::Mean);
  ASSERT_TRUE(parent.Valid());
  for (int z = 0; z < 3; ++z)
    for (int c = 0; c < 2; ++c) {
      // The four samples share one z and one channel. For z = 0 and c = 0 they are 2.5, 2.75, 3.5
      // and 3.75, with a mean of 3.125.
      const float expected = (f(2, 2, z, c) + f(3, 2, z, c) + f(2, 3, z, c) + f(3, 3, z, c)) / 4;
      EXPECT_FLOAT_EQ(At<float>(parent, 1, 1, z, c), expected);
    }
}

TEST(BlockDownsamplerTest, HalfFloatsAverageThroughFloat) {
  const glm::ivec3 block(1, 1, 1);
  // Blocks of one voxel make each child a single sample. The eight samples are 0 to 7, so the mean
  // is 28 / 8 = 3.5; averaging the raw 16-bit patterns as integers would not give that.
  auto f = [](int x, int y, int z, int) { return glm::packHalf1x16(x + 2.0f * y + 4.0f * z); };
  const Raster parent = BlockDownsampler::Downsample(Children<uint16_t>(8, Raster::RHF, block, f),
                                                     8, Raster::RHF, block,
                                                     BlockDownsampler::Mode::Mean);
  EXPECT_FLOAT_EQ(glm::unpackHalf1x16(At<uint16_t>(parent, 0, 0, 0)), 3.5f);
}

// A NaN sample is no value: a coarser voxel is the mean of its children's
// other samples, NaN only when all of them are, in floats and half floats.
TEST(BlockDownsamplerTest, FloatMeansLeaveNaNSamplesOut) {
  const glm::ivec3 block(2, 1, 1);
  const float nan = std::nanf("");
  // Parent voxel 0: children 1, 4, 6, 7 and four NaN (mean 4.5); parent
  // voxel 1: all NaN.
  auto f = [nan](int x, int y, int z, int) {
    // The divisor must be the number of valid samples: 18 / 4 = 4.5, while dividing by all eight
    // would give 2.25. Columns 2 and 3 are NaN throughout and feed only parent voxel 1.
    return x >= 2 || (x + y + z) % 2 == 1 ? nan : 1.0f + x + 2 * y + 4 * z;
  };
  const Raster floats =
      BlockDownsampler::Downsample(Children<float>(8, Raster::RF, block, f), 8, Raster::RF, block,
                                   BlockDownsampler::Mode::Mean);
  ASSERT_TRUE(floats.Valid());
  EXPECT_FLOAT_EQ(At<float>(floats, 0, 0, 0), 4.5f);
  EXPECT_TRUE(std::isnan(At<float>(floats, 1, 0, 0)));
  auto h = [&f](int x, int y, int z, int c) { return glm::packHalf1x16(f(x, y, z, c)); };
  const Raster halves = BlockDownsampler::Downsample(Children<uint16_t>(8, Raster::RHF, block, h), 8,
                                                     Raster::RHF, block, BlockDownsampler::Mode::Mean);
  ASSERT_TRUE(halves.Valid());
  EXPECT_FLOAT_EQ(glm::unpackHalf1x16(At<uint16_t>(halves, 0, 0, 0)), 4.5f);
  EXPECT_TRUE(std::isnan(glm::unpackHalf1x16(At<uint16_t>(halves, 1, 0, 0))));
}

TEST(BlockDownsamplerTest, MissingChildrenCountAsZeroAndPickTakesEvenVoxels) {
  const glm::ivec3 block(2, 2, 2);
  // Coordinates from 0 to 3 each get their own id, so a picked value tells which voxel it came
  // from. The leading 1 keeps 0 free to mean "from the missing child".
  auto ids = [](int x, int y, int z, int) { return static_cast<uint16_t>(1 + x + 4 * y + 16 * z); };
  std::vector<Raster> children = Children<uint16_t>(8, Raster::R16, block, ids);
  children[7] = Raster();  // the upper corner child was never written
  const Raster picked =
      BlockDownsampler::Downsample(children, 8, Raster::R16, block, BlockDownsampler::Mode::Pick);
  EXPECT_EQ(At<uint16_t>(picked, 0, 0, 0), ids(0, 0, 0, 0));
  // Pick takes the voxel at twice the parent's coordinate, here (2, 0, 2), whose id is 1 + 2 + 32
  // = 35.
  EXPECT_EQ(At<uint16_t>(picked, 1, 0, 1), ids(2, 0, 2, 0));
  EXPECT_EQ(At<uint16_t>(picked, 1, 1, 1), 0);  // from the missing child
  const Raster mean =
      BlockDownsampler::Downsample(children, 8, Raster::R16, block, BlockDownsampler::Mode::Mean);
  // All eight source voxels of (1, 1, 1) lie in child 7, so the mean is 0 as well.
  EXPECT_EQ(At<uint16_t>(mean, 1, 1, 1), 0);
}

TEST(BlockDownsamplerTest, RefusesChildrenThatDoNotMatch) {
  const glm::ivec3 block(2, 2, 2);
  std::vector<Raster> children(8);
  children[3] = Raster::ConstructEmpty(Raster::R8, block);
  // The one filled child is R8 where R16 is asked for. The empty ones are no reason to refuse, as
  // they stand for absent blocks.
  EXPECT_FALSE(BlockDownsampler::Downsample(children, 8, Raster::R16, block,
                                            BlockDownsampler::Mode::Mean).Valid());
  // Here the type matches, but eight children are handed over for a tree with four.
  EXPECT_FALSE(BlockDownsampler::Downsample(children, 4, Raster::R8, block,
                                            BlockDownsampler::Mode::Mean).Valid());
}

TEST(BlockDownsamplerTest, BorderVoxelsAverageOnlyTheVolume) {
  // Odd along every axis: the last coarse voxels stand for one source voxel
  // and one of padding (x, y, z), built through a whole pyramid.
  const glm::ivec3 size(151, 101, 33);
  auto f = [](int x, int y, int z) { return 100 + (x * 7 + y * 13 + z * 29) % 1000; };
  DataProvider source(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT16, ProjectIO::SingleChannel, size,
      [&f](int x, int y, int z, int) { return static_cast<double>(f(x, y, z)); }));
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
  ASSERT_EQ(geometry.GetK(), 8);
  std::mutex mutex;
  std::map<uint64_t, Raster> blocks;
  TaskManager pool;
  MemoryReserver reserver;
  reserver.SetLimit(256 << 20);
  PyramidBuilder builder(
      source, geometry, BlockDownsampler::Mode::Mean, PyramidBuilder::ZeroBlocks::kAboveData,
      [&](int, uint64_t node, const Raster& block) {
        // The builder works with a task pool, so blocks may arrive from several threads, and the
        // map needs the lock.
        std::lock_guard<std::mutex> lock(mutex);
        blocks[node] = block;
        return true;
      },
      pool, 4, reserver);
  ASSERT_TRUE(builder.BuildFrame(0)) << builder.GetError();
  // One level below the full-resolution one, where each extent is half the volume's, rounded up:
  // 151 becomes 76, 101 becomes 51 and 33 becomes 17.
  const int coarse = geometry.GetHeight() - 1;
  const glm::ivec3 b = geometry.GetBlockSize();
  const glm::ivec3 extent = geometry.GetVolumeExtentAtLevel(coarse);
  ASSERT_EQ(extent, glm::ivec3(76, 51, 17));
  for (const auto& [node, block] : blocks) {
    if (geometry.GetLevelOfNode(node) != coarse) continue;
    const glm::ivec3 origin = geometry.GetCell(coarse, node) * b;
    for (int z = 0; z < b.z; ++z)
      for (int y = 0; y < b.y; ++y)
        for (int x = 0; x < b.x; ++x) {
          const glm::ivec3 p = origin + glm::ivec3(x, y, z);
          // Voxels of the block beyond the level's extent stand for no part of the volume and are
          // not checked.
          if (p.x >= extent.x || p.y >= extent.y || p.z >= extent.z) continue;
          uint32_t sum = 0, count = 0;
          for (int d = 0; d < 8; ++d) {
            const glm::ivec3 q = 2 * p + glm::ivec3(d & 1, (d >> 1) & 1, d >> 2);
            // The last coarse column, x = 75, covers source columns 150 and 151, and 151 is
            // already outside the volume.
            if (q.x >= size.x || q.y >= size.y || q.z >= size.z) continue;
            sum += f(q.x, q.y, q.z);
            ++count;
          }
          // The divisor is the number of source voxels inside the volume: 8 in the interior, down
          // to 1 at the far corner. There (75, 50, 16) has only source voxel (150, 100, 32), so
          // the result must be its value, 378; counting padding as zeros would give 47.
          ASSERT_EQ(At<uint16_t>(block, x, y, z), (sum + count / 2) / count)
              << p.x << "," << p.y << "," << p.z;
        }
  }
}

}  // namespace
