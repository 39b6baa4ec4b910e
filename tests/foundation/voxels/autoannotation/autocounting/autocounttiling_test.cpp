// The geometry of an automatic count: tiles along an axis and over a box,
// the node that holds a tile, the move to coarser nodes and the voxels of a
// node texture that a tile reads.
#include <gtest/gtest.h>

#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/autoannotation/autocounting/autocounttiling.h"

namespace {

struct AxisTilingCase {
  const char* name;
  int origin;
  int extent;
  std::vector<int> ends;
};

TEST(AutoCountTilingTest, TilesAlongAnAxisEndAtTheFirstBlockBoundaryTheyCross) {
  // Blocks of 128 voxels, tiles of at most 256.
  const AxisTilingCase cases[] = {
      {"block-aligned origin", 0, 300, {128, 256, 300}},
      {"unaligned origin: a tile over two boundaries ends at the first", 100, 300, {128, 256, 384, 400}},
      {"inside one block", 130, 100, {230}},
      {"no extent", 50, 0, {}},
      {"negative extent", 50, -3, {}},
  };
  for (const AxisTilingCase& c : cases) {
    const int step = c.extent < AutoCountTiling::kMaxTileSide ? c.extent : AutoCountTiling::kMaxTileSide;
    EXPECT_EQ(AutoCountTiling::AxisTileEnds(c.origin, c.extent, step, 128), c.ends) << c.name;
  }
  // A block wider than the tile limit still gives tiles of at most 256.
  EXPECT_EQ(AutoCountTiling::AxisTileEnds(0, 600, 256, 1024), (std::vector<int>{256, 512, 600}));
}

AutoCountTiling::Geometry CubeGeometry(int k, int height, const glm::ivec3& block, float voxel) {
  AutoCountTiling::Geometry geometry;
  geometry.blockSize = block;
  geometry.treeK = k;
  geometry.pyramidHeight = height;
  geometry.voxelSize = glm::vec3(voxel);
  const glm::vec3 blocks(static_cast<float>(1 << height), static_cast<float>(1 << height),
                         k == 8 ? static_cast<float>(1 << height) : 1.0f);
  geometry.dimensions = glm::vec3(block) * blocks * voxel;
  return geometry;
}

TEST(AutoCountTilingTest, ABoxSplitsIntoTilesXOutermostInWorldCoordinates) {
  // 512 voxels of 0.5 per axis: the world spans [-128, 128].
  const AutoCountTiling tiling(CubeGeometry(8, 2, glm::ivec3(128), 0.5f));
  // Voxels 0..300 along x, 10..20 along y, 4..8 along z.
  const std::vector<AutoCountTiling::Tile> tiles =
      tiling.SplitIntoTiles(glm::vec3(-128.0f, -123.0f, -126.0f), glm::vec3(22.0f, -118.0f, -124.0f));
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].start, glm::ivec3(0, 10, 4));
  EXPECT_EQ(tiles[0].end, glm::ivec3(128, 20, 8));
  EXPECT_EQ(tiles[2].start, glm::ivec3(256, 10, 4));
  EXPECT_EQ(tiles[2].end, glm::ivec3(300, 20, 8));
  EXPECT_EQ(tiles[1].worldMin, glm::vec3(-64.0f, -123.0f, -126.0f));
  EXPECT_EQ(tiles[1].worldMax, glm::vec3(0.0f, -118.0f, -124.0f));
  EXPECT_EQ(tiles[1].Centre(), glm::vec3(-32.0f, -120.5f, -125.0f));

  // Thinner than one voxel along z: nothing.
  EXPECT_TRUE(tiling.SplitIntoTiles(glm::vec3(-10.0f), glm::vec3(10.0f, 10.0f, -9.7f)).empty());
}

TEST(AutoCountTilingTest, TheGeometryOfAnUnreadableProjectGivesNoTiles) {
  AutoCountTiling::Geometry noBlocks = CubeGeometry(8, 2, glm::ivec3(128), 1.0f);
  noBlocks.blockSize.y = 0;
  AutoCountTiling::Geometry noVoxelSize = CubeGeometry(8, 2, glm::ivec3(128), 1.0f);
  noVoxelSize.voxelSize.z = 0.0f;
  AutoCountTiling::Geometry noTree = CubeGeometry(8, 2, glm::ivec3(128), 1.0f);
  noTree.treeK = 0;
  for (const AutoCountTiling::Geometry& geometry : {noBlocks, noVoxelSize, noTree}) {
    const AutoCountTiling tiling(geometry);
    EXPECT_TRUE(tiling.SplitIntoTiles(glm::vec3(-100.0f), glm::vec3(100.0f)).empty());
  }
}

TEST(AutoCountTilingTest, AnUnsetRegionIsTheWholeVolume) {
  const AutoCountTiling tiling(CubeGeometry(8, 1, glm::ivec3(100, 100, 50), 1.0f));
  glm::vec3 low(0.0f), high(0.0f);
  tiling.ChooseRegion(low, high);
  EXPECT_EQ(low, glm::vec3(-100.0f, -100.0f, -50.0f));
  EXPECT_EQ(high, glm::vec3(100.0f, 100.0f, 50.0f));
  // A set region, even touching the centre, stays.
  glm::vec3 setLow(0.0f), setHigh(0.0f, 0.0f, 3.0f);
  tiling.ChooseRegion(setLow, setHigh);
  EXPECT_EQ(setLow, glm::vec3(0.0f));
  EXPECT_EQ(setHigh, glm::vec3(0.0f, 0.0f, 3.0f));
  // The whole volume, split, covers every voxel once per block.
  EXPECT_EQ(tiling.SplitIntoTiles(low, high).size(), 8u);
}

TEST(AutoCountTilingTest, ABoxInOneChildButNoneOfItsChildrenIsThatChildAtLevelOne) {
  for (const int k : {8, 4}) {
    // Blocks of 64: the world spans [-128, 128] along x and y, and along z
    // for K = 8 ([-32, 32] for K = 4).
    const AutoCountTiling tiling(CubeGeometry(k, 2, glm::ivec3(64), 1.0f));
    const float zLow = k == 8 ? 40.0f : -10.0f, zHigh = k == 8 ? 90.0f : 10.0f;
    for (int j = 0; j < k; ++j) {
      // Straddles the middle of child j on every split axis.
      const glm::vec3 sign((j & 1) ? 1.0f : -1.0f, (j & 2) ? 1.0f : -1.0f, (j & 4) ? 1.0f : -1.0f);
      glm::vec3 low = glm::vec3(40.0f, 40.0f, 0.0f) * sign, high = glm::vec3(90.0f, 90.0f, 0.0f) * sign;
      low.z = k == 8 ? zLow * sign.z : zLow;
      high.z = k == 8 ? zHigh * sign.z : zHigh;
      const AutoCountTiling::NodeBox node = tiling.FindNodeForBox(glm::min(low, high), glm::max(low, high));
      EXPECT_EQ(node.id, j + 1) << "K " << k << " child " << j;
      EXPECT_EQ(node.level, 1) << "K " << k << " child " << j;
    }
  }
}

TEST(AutoCountTilingTest, ABoxIsFollowedToItsFinestNodeAndBackToItsParent) {
  const AutoCountTiling tiling(CubeGeometry(8, 2, glm::ivec3(64), 1.0f));
  // Full-resolution voxels 70..90 (x), 10..20 (y), 130..140 (z): child 4
  // (upper z) of the root, then its child 1 (upper x).
  const glm::vec3 half(128.0f);
  const AutoCountTiling::NodeBox node =
      tiling.FindNodeForBox(glm::vec3(70.0f, 10.0f, 130.0f) - half, glm::vec3(90.0f, 20.0f, 140.0f) - half);
  EXPECT_EQ(node.id, 5 * 8 + 1 + 1);
  EXPECT_EQ(node.level, 2);
  EXPECT_EQ(node.min, glm::vec3(6.0f, 10.0f, 2.0f));
  EXPECT_EQ(node.max, glm::vec3(26.0f, 20.0f, 12.0f));

  AutoCountTiling::NodeBox parent = node;
  tiling.MoveBoxToParent(parent);
  EXPECT_EQ(parent.id, (node.id - 1) / 8);
  EXPECT_EQ(parent.level, 1);
  // Voxels of level 1 are two wide: (70 - 0, 10 - 0, 130 - 128) / 2.
  EXPECT_EQ(parent.min, glm::vec3(35.0f, 5.0f, 1.0f));
  EXPECT_EQ(parent.max, glm::vec3(45.0f, 10.0f, 6.0f));
  EXPECT_EQ(tiling.LevelFactor(1), glm::vec3(2.0f));

  AutoCountTiling::NodeBox root = parent;
  tiling.MoveBoxToParent(root);
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.min, glm::vec3(17.5f, 2.5f, 32.5f));
  EXPECT_EQ(root.max, glm::vec3(22.5f, 5.0f, 35.0f));
}

TEST(AutoCountTilingTest, AQuadtreeNeverSplitsOrScalesZ) {
  const AutoCountTiling tiling(CubeGeometry(4, 2, glm::ivec3(64, 64, 16), 1.0f));
  EXPECT_EQ(tiling.LevelFactor(0), glm::vec3(4.0f, 4.0f, 1.0f));
  AutoCountTiling::NodeBox node =
      tiling.FindNodeForBox(glm::vec3(70.0f, 10.0f, 2.0f) - glm::vec3(128.0f, 128.0f, 8.0f),
                            glm::vec3(90.0f, 20.0f, 6.0f) - glm::vec3(128.0f, 128.0f, 8.0f));
  EXPECT_EQ(node.id, 1 * 4 + 1 + 1);
  EXPECT_EQ(node.min, glm::vec3(6.0f, 10.0f, 2.0f));
  tiling.MoveBoxToParent(node);
  EXPECT_EQ(node.id, 1);
  EXPECT_EQ(node.min, glm::vec3(35.0f, 5.0f, 2.0f));
  EXPECT_EQ(node.max, glm::vec3(45.0f, 10.0f, 6.0f));
}

TEST(AutoCountTilingTest, TextureRegionsRoundHalvesAwayFromZeroAndPadToFours) {
  const AutoCountTiling tiling(CubeGeometry(8, 2, glm::ivec3(64), 0.5f));
  AutoCountTiling::NodeBox box;
  box.level = 1;
  // Voxel coordinates 2.5 .. 9.5 (x), 0.25 .. 8.25 (y), 1.75 .. 2.25 (z).
  box.min = glm::vec3(1.25f, 0.125f, 0.875f);
  box.max = glm::vec3(4.75f, 4.125f, 1.125f);
  const AutoCountTiling::TextureRegion region = tiling.RegionInNode(box);
  EXPECT_EQ(region.origin, glm::ivec3(3, 0, 2));
  // 10 - 3 = 7 -> 8, 8 -> 8, 2 - 2 = 0 stays 0.
  EXPECT_EQ(region.size, glm::ivec3(8, 8, 0));
  EXPECT_EQ(region.scale, glm::vec3(2.0f));
}

// The region's raster sits where its voxels lie: its first voxel rounded
// from the tile's corner, its size padded, at the node level's voxel size.
TEST(AutoCountTilingTest, TheRegionsCentreIsThatOfTheVoxelsItReads) {
  AutoCountTiling::Geometry geometry;
  geometry.dimensions = glm::vec3(40.0f, 40.0f, 20.0f);
  geometry.voxelSize = glm::vec3(0.5f, 0.5f, 2.0f);
  geometry.blockSize = glm::ivec3(10);
  geometry.pyramidHeight = 2;
  const AutoCountTiling tiling(geometry);
  AutoCountTiling::Tile tile;
  tile.worldMin = glm::vec3(-20.0f + 3.0f, -20.0f, -10.0f);
  tile.worldMax = tile.worldMin + glm::vec3(5.0f, 4.0f, 4.0f);
  AutoCountTiling::NodeBox box = tiling.FindNodeForBox(tile.worldMin, tile.worldMax);
  tiling.MoveBoxToParent(box);
  const AutoCountTiling::TextureRegion region = tiling.RegionInNode(box);
  // Level 1: texture voxels of 1 x 1 x 4 world units.
  ASSERT_EQ(region.scale, glm::vec3(2.0f));
  const glm::vec3 first = -geometry.dimensions * 0.5f + glm::vec3(region.origin) * glm::vec3(1.0f, 1.0f, 4.0f);
  EXPECT_EQ(tiling.RegionCentre(tile, box, region), first + glm::vec3(region.size) * glm::vec3(0.5f, 0.5f, 2.0f));
}

}  // namespace
