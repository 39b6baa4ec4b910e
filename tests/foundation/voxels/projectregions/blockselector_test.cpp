/*
 * Checks how BlockSelector numbers the cells of an octree level and how a selection follows a
 * change of level. A cell's index interleaves the bits of its coordinates, x lowest, and its node
 * id adds the number of nodes on all coarser levels. K 8 halves three axes per level, K 4 only x
 * and y.
 */
#include "foundation/voxels/projectregions/blockselector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(BlockSelectorTest, CellsIndicesAndNodeIdsAgreeBothWays) {
  struct Case {
    int k;
    int level;
    glm::ivec3 cell;
    uint64_t index;
    uint64_t node;
  };
  // The first node of a level counts the levels above it: for K 8, level 3 starts at 1 + 8 + 64 =
  // 73, so its last cell is node 73 + 511 = 584.
  const Case cases[] = {
      {8, 2, {3, 2, 1}, 29, 38},  // 1 x (1 + 0 + 4) + 8 x (1 + 2 + 0); first node 9
      {4, 2, {2, 3, 0}, 14, 19},  // one cell along z; first node 5
      {8, 0, {0, 0, 0}, 0, 0},
      {8, 3, {7, 7, 7}, 511, 584},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockSelector::BlockIndex(c.cell, c.k, c.level), c.index) << c.k << "/" << c.level;
    EXPECT_EQ(BlockSelector::FirstNodeOfLevel(c.k, c.level) + c.index, c.node);
    EXPECT_EQ(BlockSelector::GetBlockCoordinates(c.node, c.k, c.level), c.cell);
  }
  // Every index of a level maps to a distinct cell and back.
  for (int k : {4, 8}) {
    const glm::ivec3 cells = BlockSelector::CellsPerAxis(k, 2);
    std::vector<bool> seen(static_cast<size_t>(cells.x * cells.y * cells.z), false);
    for (int z = 0; z < cells.z; ++z)
      for (int y = 0; y < cells.y; ++y)
        for (int x = 0; x < cells.x; ++x) {
          const uint64_t index = BlockSelector::BlockIndex({x, y, z}, k, 2);
          // Stops before a bad index reaches the vector. With one entry per cell, indices in range
          // and without repeats cover the level.
          ASSERT_LT(index, seen.size());
          EXPECT_FALSE(seen[index]);
          seen[index] = true;
        }
  }
}

TEST(BlockSelectorTest, PointsFindTheirCellAndTheMaximumFaceBelongsToTheLastCell) {
  const glm::vec3 low(-1.0f);
  const glm::vec3 high(1.0f);
  glm::ivec3 cell(-1);
  // Four cells of 0.5 span -1 to 1: the maximum face gives 2.0 / 0.5 = 4, which is held to 3,
  // while -0.4 below gives 0.6 / 0.5 = 1.2, cell 1.
  ASSERT_TRUE(BlockSelector::CellAt(glm::vec3(1.0f), low, high, 8, 2, cell));
  EXPECT_EQ(cell, glm::ivec3(3, 3, 3));
  ASSERT_TRUE(BlockSelector::CellAt(glm::vec3(-1.0f, -0.4f, 0.1f), low, high, 8, 2, cell));
  EXPECT_EQ(cell, glm::ivec3(0, 1, 2));
  ASSERT_TRUE(BlockSelector::CellAt(glm::vec3(0.6f, 0.0f, 0.9f), low, high, 4, 2, cell));
  EXPECT_EQ(cell, glm::ivec3(3, 2, 0)) << "one cell along z for K 4";
  EXPECT_FALSE(BlockSelector::CellAt(glm::vec3(0.0f, 1.01f, 0.0f), low, high, 8, 2, cell));
}

TEST(BlockSelectorTest, LevelsCoarsenToParentsAndRefineToAllChildren) {
  BlockSelector selector(nullptr, 8, 3);
  EXPECT_EQ(selector.GetSelectionLevel(), 3);
  EXPECT_TRUE(selector.GetSelectedNodes().empty());
  selector.SelectAll();
  EXPECT_EQ(selector.GetSelectedNodes().size(), 512u);
  selector.UnselectAll();
  EXPECT_TRUE(selector.GetSelectedNodes().empty());
  EXPECT_FALSE(selector.GetHasSelection());

  BlockSelector one(nullptr, 8, 3);
  one.SetCellSelected({5, 2, 7}, true);
  // Coarsening halves the coordinates, {5, 2, 7} to {2, 1, 3}, and forgets which child was chosen,
  // so refining again selects all eight.
  one.SetSelectionLevel(2);
  EXPECT_EQ(one.GetSelectedNodes(),
            std::vector<uint64_t>{BlockSelector::FirstNodeOfLevel(8, 2) + BlockSelector::BlockIndex({2, 1, 3}, 8, 2)});
  one.SetSelectionLevel(3);
  std::vector<uint64_t> children;
  for (int z = 6; z < 8; ++z)
    for (int y = 2; y < 4; ++y)
      for (int x = 4; x < 6; ++x)
        children.push_back(BlockSelector::FirstNodeOfLevel(8, 3) + BlockSelector::BlockIndex({x, y, z}, 8, 3));
  std::sort(children.begin(), children.end());
  EXPECT_EQ(one.GetSelectedNodes(), children);
  one.SetCellSelected({9, 0, 0}, true);
  EXPECT_EQ(one.GetSelectedNodes().size(), 8u) << "a cell outside the level changes nothing";
}

TEST(BlockSelectorTest, LevelsAreHeldToTheTree) {
  BlockSelector selector(nullptr, 4, 3);
  selector.SetSelectionLevel(-3);
  EXPECT_EQ(selector.GetSelectionLevel(), 0);
  selector.SelectAll();
  EXPECT_EQ(selector.GetSelectedNodes(), std::vector<uint64_t>{0});
  // The request is held to level 3, and the selected root refines to every block there.
  selector.SetSelectionLevel(9);
  EXPECT_EQ(selector.GetSelectionLevel(), 3);
  EXPECT_EQ(selector.GetSelectedNodes().size(), 64u) << "K 4: 4^3 blocks";
}

}  // namespace
