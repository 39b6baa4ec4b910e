/*
 * Checks the value ranges computed for a voxel raster, first per channel over the whole raster and
 * then per cell of a grid laid over it. The rasters are built in memory, and the results are
 * compared with bounds worked out by hand. Integer samples are compared after division by the
 * largest value of their type, float samples as they are. A raster without a computable range has
 * to say so through its known flag.
 */
#include "foundation/voxels/streaming/blockvaluerange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"

namespace {

// A 3 x 2 x 2 raster (rows padded to four bytes) whose voxel i, channel c
// holds values[i * channels + c]; the padding is filled with 0xFF, which no
// range may see.
template <typename Sample>
Raster RangeFixtureRaster(Raster::DataType type, const std::vector<Sample>& values) {
  // An odd row length makes padding appear: three one-byte voxels take 3 bytes of a 4-byte row,
  // three two-byte voxels 6 of 8.
  const glm::ivec3 size(3, 2, 2);
  Raster raster = Raster::ConstructEmpty(type, size);
  // This must come before the samples are written. In the 8-bit case a padding byte read by
  // mistake would raise the maximum from 200 to 255.
  std::memset(raster.GetData(), 0xFF, raster.GetLength());
  const int channels = Raster::GetChannelCount(type);
  size_t next = 0;
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      // The index next runs on across rows and slices and wraps at the end of the list. With
      // {1000, 30000, 2000, 20000} and two channels, the voxels alternate between (1000, 30000)
      // and (2000, 20000).
      for (int x = 0; x < size.x * channels; ++x, ++next)
        std::memcpy(row + static_cast<size_t>(x) * sizeof(Sample), &values[next % values.size()], sizeof(Sample));
    }
  return raster;
}

TEST(BlockValueRange, RangesAreTheTexturesValuesPerChannel) {
  struct Case {
    std::string name;
    Raster raster;
    glm::vec4 low;
    glm::vec4 high;
  };
  // Bounds are taken channel by channel, so they need not belong to one voxel: the two-channel
  // case expects the low (1000, 20000), a pair that no voxel holds.
  const std::vector<Case> cases = {
      // One channel repeats in the first three; the fourth reads zero.
      {"8-bit", RangeFixtureRaster<uint8_t>(Raster::R8, {10, 200, 51}), glm::vec4(10, 10, 10, 0) / 255.0f,
       glm::vec4(200, 200, 200, 0) / 255.0f},
      {"16-bit", RangeFixtureRaster<uint16_t>(Raster::R16, {100, 60000, 7}), glm::vec4(7, 7, 7, 0) / 65535.0f,
       glm::vec4(60000, 60000, 60000, 0) / 65535.0f},
      {"32-bit", RangeFixtureRaster<uint32_t>(Raster::R32, {0, 4294967295u}), glm::vec4(0.0f),
       glm::vec4(1, 1, 1, 0)},
      {"two 16-bit channels", RangeFixtureRaster<uint16_t>(Raster::RG16, {1000, 30000, 2000, 20000}),
       glm::vec4(1000, 20000, 0, 0) / 65535.0f, glm::vec4(2000, 30000, 0, 0) / 65535.0f},
      {"four 8-bit channels", RangeFixtureRaster<uint8_t>(Raster::RGBA8, {1, 2, 3, 4, 5, 6, 7, 8}),
       glm::vec4(1, 2, 3, 4) / 255.0f, glm::vec4(5, 6, 7, 8) / 255.0f},
      {"float", RangeFixtureRaster<float>(Raster::RF, {-2.5f, 7.0f, 1.0f}), glm::vec4(-2.5f, -2.5f, -2.5f, 0.0f),
       glm::vec4(7.0f, 7.0f, 7.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    const BlockValueRange range = ComputeBlockValueRange(c.raster);
    ASSERT_TRUE(range.known) << c.name;
    for (int channel = 0; channel < 4; ++channel) {
      // Widened a little, never narrowed.
      EXPECT_LE(range.low[channel], c.low[channel]) << c.name << " channel " << channel;
      // The tolerance is far below one 8-bit step (about 0.0039) but allows about six 16-bit steps
      // of widening.
      EXPECT_GT(range.low[channel], c.low[channel] - 1e-4f) << c.name << " channel " << channel;
      EXPECT_GE(range.high[channel], c.high[channel]) << c.name << " channel " << channel;
      EXPECT_LT(range.high[channel], c.high[channel] + 1e-4f) << c.name << " channel " << channel;
    }
  }
}

TEST(BlockValueRange, HalfFloatAndEmptyRastersHaveNoKnownRange) {
  EXPECT_FALSE(ComputeBlockValueRange(Raster()).known);
  // These rasters do have voxels, so it is the sample type that leaves the range unknown.
  EXPECT_FALSE(ComputeBlockValueRange(Raster::ConstructEmpty(Raster::RHF, glm::ivec3(2))).known);
  EXPECT_FALSE(ComputeBlockValueRange(Raster::ConstructEmpty(Raster::RGBAHF, glm::ivec3(2))).known);
}

// A 32 x 16 x 8 block of zeros with one voxel of 200: cells of 4 x 2 x 1
// voxels. A cell's range spans its voxels and those one voxel beyond, which
// the filter blends into its samples, and no further.
TEST(BlockValueRange, ACellsRangeReachesOneVoxelBeyondIt) {
  struct Case {
    glm::ivec3 voxel;
    glm::ivec3 firstCell;
    glm::ivec3 lastCell;
  };
  // Voxel (5, 9, 7) lies in cell (1, 4, 7). Along y, cell 5 covers 10 to 11 and reaches back to 9;
  // along z, cell 6 covers 6 and reaches 7. Along x, cell 1 covers 4 to 7 and no neighbour reaches
  // 5, hence cells (1, 4, 6) to (1, 5, 7).
  const std::vector<Case> cases = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
      {{5, 9, 7}, {1, 4, 6}, {1, 5, 7}},
      {{4, 8, 3}, {0, 3, 2}, {1, 4, 4}},
      {{3, 1, 0}, {0, 0, 0}, {1, 1, 1}},
      {{31, 15, 7}, {7, 7, 6}, {7, 7, 7}},
  };
  const glm::ivec3 size(32, 16, 8);
  // One result object serves all cases, so a range left over from an earlier voxel would show up
  // as a cell that is not zero.
  BlockCellRanges cells;
  for (const Case& c : cases) {
    Raster raster = Raster::ConstructEmpty(Raster::R8, size);
    std::memset(raster.GetData(), 0, raster.GetLength());
    raster.GetScanLinePtr(c.voxel.y, c.voxel.z)[c.voxel.x] = 200;
    ComputeBlockCellRanges(raster, cells);
    const std::string where = "voxel " + std::to_string(c.voxel.x) + " " + std::to_string(c.voxel.y) + " " +
                              std::to_string(c.voxel.z);
    ASSERT_EQ(cells.cells, glm::ivec3(8)) << where;
    ASSERT_EQ(cells.ranges.size(), 512u) << where;
    EXPECT_GE(cells.block.high[0], 200.0f / 255.0f) << where;
    // Cells are stored with x fastest, then y, then z: cell (1, 4, 6) is at 1 + 8 * (4 + 8 * 6) =
    // 417.
    size_t at = 0;
    for (int z = 0; z < 8; ++z)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x, ++at) {
          const glm::ivec3 cell(x, y, z);
          const bool holds = glm::all(glm::greaterThanEqual(cell, c.firstCell)) &&
                             glm::all(glm::lessThanEqual(cell, c.lastCell));
          const BlockValueRange& range = cells.ranges[at];
          EXPECT_EQ(range.low[0], 0.0f) << where;
          if (holds) {
            EXPECT_GE(range.high[0], 200.0f / 255.0f) << where << ", cell " << x << " " << y << " " << z;
          } else {
            EXPECT_EQ(range.high[0], 0.0f) << where << ", cell " << x << " " << y << " " << z << ": zero stays zero";
          }
        }
  }
}

TEST(BlockValueRange, ABlockOfFewVoxelsHasACellPerVoxel) {
  Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(3, 1, 2));
  std::memset(raster.GetData(), 0, raster.GetLength());
  BlockCellRanges cells;
  ComputeBlockCellRanges(raster, cells);
  // The grid has at most one cell per voxel on an axis, so this block gives 3 * 1 * 2 = 6 cells,
  // not 8 per axis.
  EXPECT_EQ(cells.cells, glm::ivec3(3, 1, 2));
  EXPECT_EQ(cells.ranges.size(), 6u);
  // The object still holds six ranges from the call above, so the empty list shows that they are
  // cleared.
  ComputeBlockCellRanges(Raster::ConstructEmpty(Raster::RHF, glm::ivec3(4)), cells);
  EXPECT_TRUE(cells.ranges.empty()) << "half floats: no known range";
  EXPECT_FALSE(cells.block.known);
}

}  // namespace
