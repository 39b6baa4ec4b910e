#pragma once
// VertexSets: disjoint sets of vertices for the component search, united by
// size with path halving, so trees stay shallow and finds short. Threads
// may unite at once in sets that no two of them touch, and once no more
// unions come, several threads may read them at once. Each set also
// carries the vertex that uniting b's set below a's in the order given
// leaves at its root (a's set's), whichever tree root the sizes pick: the
// components' numbering does not depend on how the sets are kept.
//
// Thread: see above; Reset and Unite write, RootOf, RepresentativeOf and
// SizeOf only read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "misc/unwrittenallocator.h"

class VertexSets {
 public:
  VertexSets() = default;
  explicit VertexSets(uint64_t count, size_t threads = 1) { Reset(count, threads); }
  // Makes each of `count` vertices a set of its own. The sets are written
  // on `threads` threads (at least 1), a stretch of vertices each, so a
  // large mesh's sets are not first touched by one thread alone; a reset
  // to no more vertices than before reuses them.
  void Reset(uint64_t count, size_t threads = 1);

  // True when a and b were in two sets.
  bool Unite(uint64_t a, uint64_t b) {
    const uint64_t rootA = Find(a);
    const uint64_t rootB = Find(b);
    if (rootA == rootB) return false;
    Node& nodeA = m_nodes[rootA];
    Node& nodeB = m_nodes[rootB];
    const bool aLarger = nodeA.size >= nodeB.size;
    Node& top = aLarger ? nodeA : nodeB;
    Node& below = aLarger ? nodeB : nodeA;
    top.representative = nodeA.representative;
    below.parent = aLarger ? rootA : rootB;
    top.size += below.size;
    return true;
  }
  // Read-only from here on: no path halving, so threads may share them.
  uint64_t RootOf(uint64_t v) const {
    while (m_nodes[v].parent != v) v = m_nodes[v].parent;
    return v;
  }
  uint64_t RepresentativeOf(uint64_t v) const { return m_nodes[RootOf(v)].representative; }
  uint64_t SizeOf(uint64_t v) const { return m_nodes[RootOf(v)].size; }

 private:
  uint64_t Find(uint64_t v) {
    while (m_nodes[v].parent != v) {
      m_nodes[v].parent = m_nodes[m_nodes[v].parent].parent;
      v = m_nodes[v].parent;
    }
    return v;
  }

  // A vertex's parent, its set's size and representative (meaningful at a
  // root) side by side: a union reads and writes all three of both roots,
  // one cache line each.
  struct Node {
    uint64_t parent;
    uint64_t size;
    uint64_t representative;
  };
  std::vector<Node, UnwrittenAllocator<Node>> m_nodes;
};
