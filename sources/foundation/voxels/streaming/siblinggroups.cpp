#include "foundation/voxels/streaming/siblinggroups.h"

#include <glm/common.hpp>

namespace {

bool IsBelow(const OctreeTree& tree, int64_t node, int64_t ancestor) {
  for (node = tree.Parent(node); node >= 0; node = tree.Parent(node))
    if (node == ancestor) return true;
  return false;
}

// The end of the run of children of `parent` that starts at `first`.
size_t RunOfChildrenEnd(const std::vector<DrawListEntry>& entries, const OctreeTree& tree, size_t first,
                        int64_t parent) {
  size_t end = first + 1;
  while (end < entries.size() && tree.Parent(entries[end].node) == parent) ++end;
  return end;
}

// The whole of what the list draws below `parent`: the walk keeps that
// together, so the entries on either side of the run must lie elsewhere.
bool RunIsAllBelow(const std::vector<DrawListEntry>& entries, const OctreeTree& tree, size_t first, size_t end,
                   int64_t parent) {
  if (first > 0 && IsBelow(tree, entries[first - 1].node, parent)) return false;
  return end == entries.size() || !IsBelow(tree, entries[end].node, parent);
}

OctreeBox Bounds(const std::vector<DrawListEntry>& entries, size_t first, size_t end) {
  OctreeBox box = entries[first].box;
  for (size_t i = first + 1; i < end; ++i) {
    box.min = glm::min(box.min, entries[i].box.min);
    box.max = glm::max(box.max, entries[i].box.max);
  }
  return box;
}

}  // namespace

void GroupSiblingBlocks(const std::vector<DrawListEntry>& entries, const OctreeTree& tree, size_t maxMembers,
                        std::vector<SiblingGroup>& groups) {
  groups.clear();
  for (size_t first = 0; first < entries.size();) {
    const int64_t parent = tree.Parent(entries[first].node);
    size_t end = parent >= 0 ? RunOfChildrenEnd(entries, tree, first, parent) : first + 1;
    const size_t count = end - first;
    if (count < 2 || count > maxMembers || !RunIsAllBelow(entries, tree, first, end, parent)) end = first + 1;
    groups.push_back(SiblingGroup{static_cast<uint32_t>(first), static_cast<uint32_t>(end - first),
                                  Bounds(entries, first, end)});
    first = end;
  }
}
