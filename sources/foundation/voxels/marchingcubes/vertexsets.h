#pragma once
// VertexSets: disjoint sets of vertices for the component search, united by
// size with path halving, so trees stay shallow and finds short. Threads
// may unite at once in sets that no two of them touch, and once no more
// unions come, several threads may read them at once. With
// representatives, each set also carries the vertex that uniting b's set
// below a's in the order given leaves at its root (a's set's), whichever
// tree root the sizes pick: the components' numbering does not depend on
// how the sets are kept.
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
  VertexSets(uint64_t count, bool withRepresentatives, size_t threads = 1) {
    Reset(count, withRepresentatives, threads);
  }
  // Makes each of `count` vertices a set of its own. The arrays are written
  // on `threads` threads (at least 1), a stretch of vertices each, so a
  // large mesh's sets are not first touched by one thread alone; a reset
  // to no more vertices than before reuses them.
  void Reset(uint64_t count, bool withRepresentatives, size_t threads = 1);

  // True when a and b were in two sets.
  bool Unite(uint64_t a, uint64_t b) {
    const uint64_t rootA = Find(a);
    const uint64_t rootB = Find(b);
    if (rootA == rootB) return false;
    const bool aLarger = m_size[rootA] >= m_size[rootB];
    const uint64_t top = aLarger ? rootA : rootB;
    const uint64_t below = aLarger ? rootB : rootA;
    if (!m_representative.empty()) m_representative[top] = m_representative[rootA];
    m_parent[below] = top;
    m_size[top] += m_size[below];
    return true;
  }
  // Read-only from here on: no path halving, so threads may share them.
  uint64_t RootOf(uint64_t v) const {
    while (m_parent[v] != v) v = m_parent[v];
    return v;
  }
  uint64_t RepresentativeOf(uint64_t v) const { return m_representative[RootOf(v)]; }
  uint64_t SizeOf(uint64_t v) const { return m_size[RootOf(v)]; }

 private:
  uint64_t Find(uint64_t v) {
    while (m_parent[v] != v) {
      m_parent[v] = m_parent[m_parent[v]];
      v = m_parent[v];
    }
    return v;
  }

  using VertexArray = std::vector<uint64_t, UnwrittenAllocator<uint64_t>>;
  VertexArray m_parent;
  VertexArray m_size;
  VertexArray m_representative;
};
