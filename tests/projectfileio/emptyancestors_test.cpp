/*
 * Checks which absent nodes EmptyAncestors lists above stored blocks, using a table of small
 * indexes. Each case names its stored and lost nodes, builds a BlockIndexTable from them, hands it
 * to EmptyAncestors and compares all that the result contains with an expected set. IsEmpty must
 * agree with that set, and a default-constructed object must hold nothing.
 */
#include "projectfileio/emptyancestors.h"

#include <gtest/gtest.h>

#include <set>

#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"

namespace {

using ProjectIO::BlockIndexTable;
using ProjectIO::EmptyAncestors;

// An index of two frames of a height-2 octree (73 nodes each) whose
// entries are all 0 but `stored` (a record offset) and `lost`.
BlockIndexTable Index(const std::set<std::pair<int, int64_t>>& stored,
                      const std::set<std::pair<int, int64_t>>& lost = {}) {
  BlockIndexTable index;
  EXPECT_TRUE(index.Create(8, 2, 2));
  for (const auto& [frame, node] : stored) index.Set(frame, node, ProjectIO::Format::kFirstRecordOffset);
  for (const auto& [frame, node] : lost) index.Set(frame, node, ProjectIO::Format::kLostEntry);
  return index;
}

std::set<std::pair<int, int64_t>> Listed(const EmptyAncestors& ancestors) {
  // The probe runs past the index on both sides: frame 2 and the nodes -1 and 73 to 79 do not
  // exist, so a Contains that answered true for one of them would add to the set and fail the
  // comparison.
  std::set<std::pair<int, int64_t>> listed;
  for (int frame = 0; frame < 3; ++frame)
    for (int64_t node = -1; node < 80; ++node)
      if (ancestors.Contains(frame, node)) listed.emplace(frame, node);
  return listed;
}

TEST(EmptyAncestorsTest, ListsTheAbsentNodesAboveStoredBlocksFrameByFrame) {
  // Node 9 (level 2) is under 1, under the root; 72 is under 8.
  const int64_t deep = ProjectIO::PyramidNumbering::FirstChild(8, 1);
  ASSERT_EQ(deep, 9);
  struct Case {
    const char* name;
    std::set<std::pair<int, int64_t>> stored;
    std::set<std::pair<int, int64_t>> lost;
    std::set<std::pair<int, int64_t>> expected;
  };
  // With a lost parent the walk from 9 stops at 1, so the root is not expected either, although
  // its entry is 0.
  const Case cases[] = {
      {"every parent stored: nothing to list", {{0, 0}, {0, 1}, {0, 9}}, {}, {}},
      {"a finest block alone", {{0, 9}}, {}, {{0, 0}, {0, 1}}},
      {"a stored parent ends the walk", {{0, 1}, {0, 9}}, {}, {{0, 0}}},
      {"in its own frame only", {{1, 72}}, {}, {{1, 0}, {1, 8}}},
      {"two branches share the root", {{0, 9}, {0, 72}}, {}, {{0, 0}, {0, 1}, {0, 8}}},
      {"a lost block starts no walk", {}, {{0, 9}}, {}},
      {"a lost parent ends one", {{0, 9}}, {{0, 1}}, {}},
      {"an empty index", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EmptyAncestors ancestors(Index(c.stored, c.lost), 8);
    EXPECT_EQ(Listed(ancestors), c.expected);
    EXPECT_EQ(ancestors.IsEmpty(), c.expected.empty());
  }
  EXPECT_TRUE(EmptyAncestors().IsEmpty());
  EXPECT_FALSE(EmptyAncestors().Contains(0, 0));
}

}  // namespace
