#pragma once
// EmptyAncestors: the nodes of a project file that have no block of their
// own but a stored block below them. A converter keeps the all-zero
// parents of its data (the mean of a few dim voxels among zeros rounds to
// zero), but a file may lack them: one converted before it did, or edited
// by another program. A traversal that refines only below the blocks a
// file stores would then never reach the data under such a node; it asks
// here whether to look below one that is absent.
//
// Walks start at stored blocks only, not at lost ones (the index's "lost"
// entry), and end at the first node with an entry of either kind: only
// absent nodes are listed.
//
// A value built once from an index; immutable afterwards, so any thread
// may ask.
#include <cstdint>
#include <unordered_set>

#include "projectfileio/blockindextable.h"

namespace ProjectIO {

class EmptyAncestors {
 public:
  EmptyAncestors() = default;
  // One pass over the index: each stored block walks up through the absent
  // nodes above it, stopping at one already listed or one with an entry
  // (in a file whose parents are all there, at once).
  EmptyAncestors(const BlockIndexTable& index, int treeK);

  // True when (frame, node) has no entry in the index but a block below it
  // is stored.
  bool Contains(int frame, int64_t node) const;
  bool IsEmpty() const { return m_entries.empty(); }

 private:
  int64_t m_nodesPerFrame = 0;
  std::unordered_set<int64_t> m_entries;  // entry positions: frame x nodes per frame + node
};

}  // namespace ProjectIO
