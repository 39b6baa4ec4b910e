// How an extraction cuts a pyramid level into blocks: the level it picks,
// the block numbers and boxes, the cells of a region, the neighbours read
// for the padding voxel, the slabs a block's walk is cut into, the scale
// to full resolution, the mesh names and the ids that have a result slot.
#include "foundation/meshmanager/meshextractionplan.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "support/logcapture.h"

namespace {

struct LevelChoiceCase {
  const char* what;
  bool maskPreview;
  bool levelFixed;
  int fixedLevel;
  int treeK;
  int requested;
  int height;
  int expected;
};

TEST(MeshExtractionPlanTest, TheLevelFollowsPreviewFixedLevelTreeAndPyramidHeight) {
  const LevelChoiceCase cases[] = {
      {"4-ary tree outside preview is extracted whole", false, false, 0, 4, 2, 3, 0},
      {"4-ary tree ignores a fixed level outside preview", false, true, 2, 4, 2, 3, 0},
      {"requested level above the height is capped", false, false, 0, 8, 9, 3, 3},
      {"requested level within the height", false, false, 0, 8, 2, 3, 2},
      {"preview without a fixed level caps too", true, false, 0, 8, 9, 3, 3},
      {"a fixed level in preview is used unchanged", true, true, 2, 8, 0, 3, 2},
      {"a fixed level in preview is not capped", true, true, 5, 8, 1, 3, 5},
      {"a fixed level in preview on a 4-ary tree", true, true, 2, 4, 0, 3, 2},
  };
  for (const LevelChoiceCase& c : cases) {
    EXPECT_EQ(MeshExtractionPlan::ChooseLevel(c.maskPreview, c.levelFixed, c.fixedLevel, c.treeK, c.requested,
                                              c.height),
              c.expected)
        << c.what;
  }
}

TEST(MeshExtractionPlanTest, BlocksOfALevelAreNumberedBreadthFirstWithTheirBoxes) {
  const ExtractionLevel root = MeshExtractionPlan::DescribeLevel(0, 8);
  EXPECT_EQ(root.firstIndex, 0);
  EXPECT_EQ(root.blockCount, 1);
  EXPECT_FLOAT_EQ(root.levelScale, 1.0f);
  const ExtractionLevel two = MeshExtractionPlan::DescribeLevel(2, 8);
  EXPECT_EQ(two.firstIndex, 9);
  EXPECT_EQ(two.blockCount, 64);
  EXPECT_FLOAT_EQ(two.levelScale, 0.25f);
  const ExtractionLevel quad = MeshExtractionPlan::DescribeLevel(2, 4);
  EXPECT_EQ(quad.firstIndex, 5);
  EXPECT_EQ(quad.blockCount, 16);

  const std::vector<NodeBox> boxes = MeshExtractionPlan::LevelBoxes(2, 8);
  ASSERT_EQ(boxes.size(), 64u);
  // Block 9 is the first child of block 1; block 10 (child bit 0) lies
  // beside it in x, block 13 (bit 2) above it in z; block 72 is the
  // volume's upper corner.
  EXPECT_EQ(boxes[0].min, glm::vec3(0.0f));
  EXPECT_EQ(boxes[0].max, glm::vec3(0.25f));
  EXPECT_EQ(boxes[1].min, glm::vec3(0.25f, 0.0f, 0.0f));
  EXPECT_EQ(boxes[4].min, glm::vec3(0.0f, 0.0f, 0.25f));
  EXPECT_EQ(boxes[63].min, glm::vec3(0.75f));
  EXPECT_EQ(boxes[63].max, glm::vec3(1.0f));

  // A 4-ary tree halves x and y only: every block spans the whole depth.
  for (const NodeBox& box : MeshExtractionPlan::LevelBoxes(2, 4)) {
    EXPECT_EQ(box.min.z, 0.0f);
    EXPECT_EQ(box.max.z, 1.0f);
    EXPECT_FLOAT_EQ(box.max.x - box.min.x, 0.25f);
  }
}

TEST(MeshExtractionPlanTest, FractionalRegionBoundsKeepOnlyWholeCells) {
  const glm::ivec3 size(10);
  const BlockVoxelRegion region =
      MeshExtractionPlan::VoxelRegion(size, NodeBox{glm::vec3(0.23f, 0.0f, 0.5f), glm::vec3(0.79f, 1.0f, 0.5f)});
  EXPECT_EQ(region, (BlockVoxelRegion{3, 0, 5, 7, 10, 5}));
}

TEST(MeshExtractionPlanTest, NeighboursAreReadOnlyWhereTheRegionReachesTheUpperFaces) {
  const glm::ivec3 size(32);
  const BlockVoxelRegion whole{0, 0, 0, 32, 32, 32};
  const BlockVoxelRegion inside{0, 0, 0, 20, 20, 20};
  const BlockVoxelRegion upperX{0, 0, 0, 32, 20, 20};
  const BlockVoxelRegion upperXZ{0, 0, 0, 32, 20, 32};
  struct NeedCase {
    const BlockVoxelRegion* region;
    std::vector<bool> needed;  // directions 0 to 6
  };
  const NeedCase cases[] = {
      {&whole, {true, true, true, true, true, true, true}},
      {&inside, {false, false, false, false, false, false, false}},
      {&upperX, {true, false, false, false, false, false, false}},
      {&upperXZ, {true, false, true, false, true, false, false}},
  };
  for (const NeedCase& c : cases) {
    for (int direction = 0; direction < 7; ++direction) {
      EXPECT_EQ(MeshExtractionPlan::NeedsNeighbour(*c.region, size, direction), c.needed[direction])
          << "direction " << direction << " region max " << (*c.region)[3] << "," << (*c.region)[4] << ","
          << (*c.region)[5];
    }
  }
}

TEST(MeshExtractionPlanTest, NeighbourBlocksFollowTheTreeAndStopAtTheVolume) {
  // An 8-ary tree answers as the marching cubes' numbering does.
  for (int32_t block = 1; block <= 72; ++block) {
    for (int direction = 0; direction < 7; ++direction) {
      EXPECT_EQ(MeshExtractionPlan::NeighbourBlock(block, direction, 8),
                MarchingCubes::GetNeighbourNode(block, direction))
          << block << " " << direction;
    }
  }
  // The upper corner block of a level has no upper neighbour at all.
  for (int direction = 0; direction < 7; ++direction) {
    EXPECT_EQ(MeshExtractionPlan::NeighbourBlock(72, direction, 8), -1) << direction;
    EXPECT_EQ(MeshExtractionPlan::NeighbourBlock(20, direction, 4), -1) << direction;
  }
  struct QuadCase {
    int32_t block;
    int direction;
    int32_t expected;
  };
  // Level 1 of a 4-ary tree: 1 (0, 0), 2 (1, 0), 3 (0, 1), 4 (1, 1);
  // level 2 starts at 5, block 6's +x neighbour (cell (2, 0)) is 9.
  const QuadCase cases[] = {
      {1, 0, 2},  {1, 1, 3},  {1, 3, 4}, {2, 0, -1}, {3, 1, -1}, {1, 2, -1}, {1, 4, -1},
      {1, 5, -1}, {1, 6, -1}, {6, 0, 9}, {6, 1, 8},  {6, 3, 11}, {8, 1, 14},
  };
  for (const QuadCase& c : cases) {
    EXPECT_EQ(MeshExtractionPlan::NeighbourBlock(c.block, c.direction, 4), c.expected)
        << c.block << " " << c.direction;
  }
}

TEST(MeshExtractionPlanTest, PositionsScaleFromTheLevelToFullResolutionInProjectUnits) {
  const glm::vec3 voxel(0.5f, 2.0f, 3.0f);
  const glm::mat4 octree = MeshExtractionPlan::ScaleMatrix(3, 0, 8, voxel);
  EXPECT_EQ(octree * glm::vec4(1.0f), glm::vec4(4.0f, 16.0f, 24.0f, 1.0f));
  const glm::mat4 quad = MeshExtractionPlan::ScaleMatrix(3, 0, 4, voxel);
  EXPECT_EQ(quad * glm::vec4(1.0f), glm::vec4(4.0f, 16.0f, 3.0f, 1.0f));
  const glm::mat4 finest = MeshExtractionPlan::ScaleMatrix(3, 3, 8, voxel);
  EXPECT_EQ(finest * glm::vec4(1.0f), glm::vec4(voxel, 1.0f));

  // A block's first voxel and the volume's size in voxels of the level.
  const NodeBox block{glm::vec3(0.5f, 0.25f, 0.0f), glm::vec3(0.75f, 0.5f, 1.0f)};
  EXPECT_EQ(MeshExtractionPlan::BlockOrigin(glm::ivec3(32), block, 2, 8), glm::ivec3(64, 32, 0));
  EXPECT_EQ(MeshExtractionPlan::LevelSize(glm::ivec3(32), 2, 8), glm::ivec3(128));
  EXPECT_EQ(MeshExtractionPlan::LevelSize(glm::ivec3(32, 32, 8), 2, 4), glm::ivec3(128, 128, 8));
}

TEST(MeshExtractionPlanTest, IdsWithoutASlotAreDroppedWithALogLine) {
  testing_support::LogCapture log;
  EXPECT_EQ(MeshExtractionPlan::IdsWithSlots({3, 0, 5, 9}, 8), (std::vector<uint16_t>{3, 5}));
  EXPECT_TRUE(log.Contains("Id 0 has no surface slot")) << log.Text();
  EXPECT_TRUE(log.Contains("Id 9 has no surface slot")) << log.Text();
  EXPECT_EQ(MeshExtractionPlan::MeshName("cells_2026-01-02_03-04-05", 3), "cells_2026-01-02_03-04-05_3.obj");
}

}  // namespace
