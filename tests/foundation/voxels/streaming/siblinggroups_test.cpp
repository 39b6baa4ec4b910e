/*
 * Checks how a draw list of octree nodes is cut into groups, each a run of neighbouring entries.
 * Node numbers are turned into entries with boxes derived from the tree, and the list goes to
 * GroupSiblingBlocks in the order given. The results are compared by first index and count, and
 * then by bounding box.
 */
#include "foundation/voxels/streaming/siblinggroups.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A tree of K = 8 and two levels below the root: children 1 to 8, node c's
// children c * 8 + 1 to c * 8 + 8.
OctreeTree TwoLevelTree() {
  OctreeTree tree;
  EXPECT_TRUE(tree.Init(8, 2));
  return tree;
}

const OctreeBox kRootBox{glm::vec3(-1.0f), glm::vec3(1.0f)};

// Recurses up to the root and splits the boxes on the way back. The child index is the distance
// from the parent's first child: node 18 is child 18 - 17 = 1 of node 2.
OctreeBox BoxOf(const OctreeTree& tree, int64_t node) {
  if (node == 0) return kRootBox;
  const int64_t parent = tree.Parent(node);
  return OctreeTree::ChildBox(BoxOf(tree, parent), static_cast<int>(node - tree.Child(parent, 0)), tree.GetK());
}

std::vector<DrawListEntry> Entries(const OctreeTree& tree, const std::vector<int64_t>& nodes) {
  std::vector<DrawListEntry> entries;
  for (int64_t node : nodes) entries.push_back(DrawListEntry{BoxOf(tree, node), node});
  return entries;
}

TEST(SiblingGroups, OnlyRunsThatHoldAllTheListDrawsBelowTheirParentAreGrouped) {
  const OctreeTree tree = TwoLevelTree();
  struct Case {
    std::string name;
    std::vector<int64_t> nodes;
    size_t maxMembers;
    // first, count of each group in turn
    std::vector<std::pair<uint32_t, uint32_t>> groups;
  };
  // In {9, 10, 11, 2, 3} the first three are all that is drawn below node 1 and form a group.
  // Nodes 2 and 3 stay single, because the list also draws below their parent through node 1's
  // children. A run above the member limit is not cut into smaller groups but falls apart into
  // single entries.
  const std::vector<Case> cases = {
      {"nothing", {}, 8, {}},
      {"the root alone", {0}, 8, {{0, 1}}},
      {"all eight children", {8, 7, 4, 6, 3, 5, 2, 1}, 8, {{0, 8}}},
      {"three children, the others left out", {3, 1, 2}, 8, {{0, 3}}},
      {"a child alone", {5}, 8, {{0, 1}}},
      {"a refined child ahead of two siblings", {9, 10, 11, 2, 3}, 8, {{0, 3}, {3, 1}, {4, 1}}},
      {"siblings ahead of a refined child", {2, 3, 9, 10}, 8, {{0, 1}, {1, 1}, {2, 2}}},
      {"siblings around a refined child", {2, 17, 18, 3}, 8, {{0, 1}, {1, 2}, {3, 1}}},
      {"two refined children", {9, 10, 17, 18, 19}, 8, {{0, 2}, {2, 3}}},
      {"more siblings than members", {1, 2, 3}, 2, {{0, 1}, {1, 1}, {2, 1}}},
  };
  std::vector<SiblingGroup> groups;
  for (const Case& c : cases) {
    GroupSiblingBlocks(Entries(tree, c.nodes), tree, c.maxMembers, groups);
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
    for (size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g].first, c.groups[g].first) << c.name << ", group " << g;
      EXPECT_EQ(groups[g].count, c.groups[g].second) << c.name << ", group " << g;
    }
  }
}

TEST(SiblingGroups, AGroupsBoxBoundsItsMembersOnly) {
  const OctreeTree tree = TwoLevelTree();
  // Children 1 and 2 split the root's quarter of lower y and z into its
  // lower and upper x halves.
  std::vector<SiblingGroup> groups;
  // The members come in reverse order, and their box is still the union: the minimum is from node
  // 1, the maximum from node 2. The parent's box would reach (1, 1, 1).
  GroupSiblingBlocks(Entries(tree, {2, 1}), tree, 8, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].box.min, glm::vec3(-1.0f));
  EXPECT_EQ(groups[0].box.max, glm::vec3(1.0f, 0.0f, 0.0f));
  GroupSiblingBlocks(Entries(tree, {9}), tree, 8, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].box.min, BoxOf(tree, 9).min);
  EXPECT_EQ(groups[0].box.max, BoxOf(tree, 9).max);
}

}  // namespace
