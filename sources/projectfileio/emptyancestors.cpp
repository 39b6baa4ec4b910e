/*
 * Gathers the absent nodes above stored blocks into a hash set of positions in the index's flat
 * entry table, so that a later question costs one lookup.
 */
#include "projectfileio/emptyancestors.h"

#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

EmptyAncestors::EmptyAncestors(const BlockIndexTable& index, int treeK)
    : m_nodesPerFrame(index.nodesPerFrame) {
  if (m_nodesPerFrame <= 0) return;
  const auto entries = static_cast<int64_t>(index.entries.size());
  for (int64_t i = 0; i < entries; ++i) {
    const uint64_t stored = index.entries[static_cast<size_t>(i)];
    if (stored == 0 || stored == Format::kLostEntry) continue;
    // Parent works on node numbers within a frame: with 73 nodes per frame, entry 80 is node 7 of
    // the frame that starts at 73.
    const int64_t frameStart = i - i % m_nodesPerFrame;
    for (int64_t parent = PyramidNumbering::Parent(treeK, i - frameStart); parent >= 0;
         parent = PyramidNumbering::Parent(treeK, parent)) {
      const int64_t entry = frameStart + parent;
      // Stopping at a listed node loses nothing, because the walk that listed it already covered
      // the nodes above it.
      if (index.entries[static_cast<size_t>(entry)] != 0 || !m_entries.insert(entry).second) break;
    }
  }
}

bool EmptyAncestors::Contains(int frame, int64_t node) const {
  if (frame < 0 || node < 0 || node >= m_nodesPerFrame) return false;
  return m_entries.count(static_cast<int64_t>(frame) * m_nodesPerFrame + node) != 0;
}

}  // namespace ProjectIO
