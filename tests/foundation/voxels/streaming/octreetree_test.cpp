// Node arithmetic and boxes of the octree the driver walks.
#include "foundation/voxels/streaming/octreetree.h"

#include <gtest/gtest.h>

#include "support/logcapture.h"

namespace {

// The count is 1 + 8 + 64 = 73, numbered 0 to 72. Child c of node n is 8 * n + c + 1, so child 7
// of node 1 is 16, and the parent of 16 is (16 - 1) / 8 = 1.
TEST(OctreeTreeTest, OctreeOfHeightTwoNumbersItsNodesBreadthFirst) {
  OctreeTree tree;
  ASSERT_TRUE(tree.Init(8, 2));
  EXPECT_EQ(tree.GetNodeCount(), 73);
  EXPECT_EQ(tree.Child(1, 0), 9);
  EXPECT_EQ(tree.Child(1, 7), 16);
  EXPECT_EQ(tree.Parent(16), 1);
  EXPECT_EQ(tree.Parent(0), -1);
  EXPECT_EQ(tree.LevelOf(16), 2);
  EXPECT_EQ(tree.LevelOf(8), 1);
  EXPECT_TRUE(tree.HasChildren(8));
  EXPECT_FALSE(tree.HasChildren(9));
  EXPECT_TRUE(tree.Contains(72));
  EXPECT_FALSE(tree.Contains(73));
  EXPECT_FALSE(tree.Contains(-1));
}

TEST(OctreeTreeTest, QuadtreeCountsAndKeepsTheZRange) {
  OctreeTree tree;
  ASSERT_TRUE(tree.Init(4, 3));
  EXPECT_EQ(tree.GetNodeCount(), 85);
  const OctreeBox box{glm::vec3(0.0f), glm::vec3(2.0f, 2.0f, 6.0f)};
  // Child 3 takes the upper half in x and in y; with four children z is not split and stays 0 to
  // 6.
  const OctreeBox child = OctreeTree::ChildBox(box, 3, 4);
  EXPECT_EQ(child, (OctreeBox{glm::vec3(1.0f, 1.0f, 0.0f), glm::vec3(2.0f, 2.0f, 6.0f)}));
}

TEST(OctreeTreeTest, ChildBoxesSplitAtTheCentre) {
  const OctreeBox box{glm::vec3(0.0f), glm::vec3(2.0f)};
  // The bits of the child index choose the upper halves, x lowest: 5 is binary 101, so upper x,
  // lower y, upper z.
  EXPECT_EQ(OctreeTree::ChildBox(box, 5, 8),
            (OctreeBox{glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(2.0f, 1.0f, 2.0f)}));
  OctreeTree tree;
  ASSERT_TRUE(tree.Init(8, 2));
  // Node 16 is child 7 of node 1 (child 0 of the root).
  EXPECT_EQ(tree.NodeBox(box, 16),
            (OctreeBox{glm::vec3(0.5f), glm::vec3(1.0f)}));
}

TEST(OctreeTreeTest, UnsupportedArityIsReportedWithAnEmptyBox) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  const OctreeBox box{glm::vec3(0.0f), glm::vec3(2.0f)};
  EXPECT_EQ(OctreeTree::ChildBox(box, 1, 2), OctreeBox());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(OctreeTreeTest, RefusesTreesItCannotNumber) {
  struct Case {
    int k;
    int height;
    bool accepted;
  };
  // K = 8: height 10 has 1,227,133,513 nodes, height 11 more than 2^31.
  const Case cases[] = {{8, 10, true}, {8, 11, false}, {4, 15, true}, {4, 16, false},
                        {2, 3, false}, {8, -1, false}, {8, 0, true}};
  for (const Case& c : cases) {
    OctreeTree tree;
    EXPECT_EQ(tree.Init(c.k, c.height), c.accepted) << c.k << "/" << c.height;
    if (!c.accepted) {
      EXPECT_EQ(tree.GetNodeCount(), 0);
    }
  }
}

}  // namespace
