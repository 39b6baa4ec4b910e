/*
 * Checks how one source plane is spread over a row-major grid of blocks at a chosen depth inside
 * them. The tests build small blocks and a plane in memory, call PlaneCutter, then read the blocks
 * back or look at the returned bool. Where values are compared, the plane holds 1 + x + 10 * y,
 * which names the position and is never the zero of the padding.
 */
#include "foundation/voxels/conversion/planecutter.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaneCutterTest, CutsAPlaneIntoBlocksAndLeavesThePaddingZero) {
  const glm::ivec3 block(3, 2, 2);
  const glm::ivec2 grid(2, 2);  // 6 x 4 padded; the plane is 5 x 3
  std::vector<Raster> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(Raster::ConstructEmpty(Raster::R8, block));
  Raster plane = Raster::ConstructEmpty(Raster::R8, glm::ivec3(5, 3, 1));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) plane.GetScanLinePtr(y)[x] = static_cast<uint8_t>(1 + x + 10 * y);
  ASSERT_TRUE(PlaneCutter::Cut(plane, 1, grid, blocks));
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          // Block (i, j) starts at plane position (3i, 2j). Voxel (1, 0) of block 3 is position
          // (4, 2), so 1 + 4 + 20 = 25 is expected; voxel (2, 0) falls on column 5, past the
          // plane, and must be 0.
          const int px = i * 3 + x;
          const int py = j * 2 + y;
          const uint8_t expected = (px < 5 && py < 3) ? 1 + px + 10 * py : 0;
          const Raster& b = blocks[i + 2 * j];
          ASSERT_EQ(b.GetScanLinePtr(y, 1)[x], expected) << px << "," << py;
          ASSERT_EQ(b.GetScanLinePtr(y, 0)[x], 0);  // other planes untouched
        }
}

// A 3 x 2 plane in a 4 x 4 grid of 1 x 1 blocks: only the six blocks it
// covers are there; the padding blocks, left out, stay so, and clearing a
// plane past the source's depth clears the blocks that are there.
TEST(PlaneCutterTest, BlocksPastTheSourceMayBeLeftOut) {
  const glm::ivec2 grid(4, 4);
  std::vector<Raster> blocks(16);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      blocks[i + 4 * j] = Raster::ConstructEmpty(Raster::R8, glm::ivec3(1, 1, 2));
  Raster plane = Raster::ConstructEmpty(Raster::R8, glm::ivec3(3, 2, 1));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) plane.GetScanLinePtr(y)[x] = static_cast<uint8_t>(1 + x + 10 * y);
  ASSERT_TRUE(PlaneCutter::Cut(plane, 0, grid, blocks));
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const Raster& b = blocks[i + 4 * j];
      ASSERT_EQ(b.Valid(), i < 3 && j < 2) << i << "," << j;
      if (b.Valid()) {
        EXPECT_EQ(b.GetScanLinePtr(0, 0)[0], 1 + i + 10 * j);
      }
    }
  // Set to a nonzero value first, so that the zero read back can only come from ClearPadding. A
  // covered extent of (0, 0) makes the whole plane padding.
  blocks[0].GetScanLinePtr(0, 1)[0] = 99;
  PlaneCutter::ClearPadding(glm::ivec2(0), 1, grid, blocks);
  EXPECT_EQ(blocks[0].GetScanLinePtr(0, 1)[0], 0);
  EXPECT_EQ(blocks[0].GetScanLinePtr(0, 0)[0], 1);
}

TEST(PlaneCutterTest, RefusesPlanesThatDoNotFit) {
  std::vector<Raster> blocks{Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 2, 2))};
  const Raster plane8 = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 1));
  const Raster plane16 = Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 2, 1));
  // Refused in turn: another sample type, depth 2 in blocks two deep, a grid of two with one block
  // given, an invalid plane.
  EXPECT_FALSE(PlaneCutter::Cut(plane8, 0, glm::ivec2(1), blocks));
  EXPECT_FALSE(PlaneCutter::Cut(plane16, 2, glm::ivec2(1), blocks));
  EXPECT_FALSE(PlaneCutter::Cut(plane16, 0, glm::ivec2(2, 1), blocks));
  EXPECT_FALSE(PlaneCutter::Cut(Raster(), 0, glm::ivec2(1), blocks));
  EXPECT_TRUE(PlaneCutter::Cut(plane16, 1, glm::ivec2(1), blocks));
}

}  // namespace
