#pragma once
// VertexSets: disjoint sets of vertices for the component search, united by
// size with path halving, so trees stay shallow and finds short. Threads
// may unite at once in sets that no two of them touch, and once no more
// unions come, several threads may read them at once. Each set also
// carries the vertex that uniting b's set below a's in the order given
// leaves at its root (a's set's), whichever tree root the sizes pick: the
// components' numbering does not depend on how the sets are kept. A set
// also carries marks, the bits its vertices were given before their first
// union, OR'd together as sets unite, so a caller can tell a set that
// holds a vertex of some kind from its root alone.
//
// Fewer than 2^32 vertices (a mesh numbers its vertices by 32-bit
// indices): a node is four 32-bit words, so a union's two roots and a
// find's steps each read one quarter of a cache line.
//
// Thread: see above; Reset, SizeWithoutSets, MakeSet, Unite, UniteRoots,
// FindRoot, FindRootNear, PutBelow and Grow write; RootOf, SetOfRoot,
// RepresentativeOf, SizeOf and MarksOf only read. MakeSet writes only its
// vertex, so threads may make sets of their own vertices while others
// unite sets that hold none of them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "misc/unwrittenallocator.h"

class VertexSets {
 public:
  VertexSets() = default;
  explicit VertexSets(uint64_t count, size_t threads = 1) { Reset(count, threads); }
  // Makes each of `count` vertices a set of its own, without marks. The
  // sets are written on `threads` threads (at least 1), a stretch of
  // vertices each, so a large mesh's sets are not first touched by one
  // thread alone; a reset to no more vertices than before reuses them.
  // Throws std::length_error for 2^32 vertices or more.
  void Reset(uint64_t count, size_t threads = 1);
  // Room for `count` vertices, none of them a set yet, left unwritten: for
  // a caller that uses few of them, or that makes each one a set with its
  // marks in one pass, by MakeSet before any other call names it. Throws
  // as Reset.
  void SizeWithoutSets(uint64_t count);
  // Makes `v` a set of its own with the bits of `marks`.
  void MakeSet(uint64_t v, uint32_t marks = 0) {
    const auto vertex = static_cast<uint32_t>(v);
    m_nodes[v] = Node{vertex, 1, vertex, marks};
  }

  // What a union of two sets found: the roots of a's and b's sets before
  // it, the one it left on top (the other is below it now), the
  // representatives of both sets (a's is the united set's) and b's marks.
  struct Union {
    uint64_t rootA;
    uint64_t rootB;
    uint64_t top;
    uint64_t representativeA;
    uint64_t representativeB;
    uint32_t marksB;
  };
  // Unites a's and b's sets; true, with what it found, when they were two.
  bool Unite(uint64_t a, uint64_t b, Union& found) { return UniteRoots(FindRoot(a), FindRoot(b), found); }
  // The same for the roots of the two sets (FindRoot's), for a caller that
  // has one of them from its last union: after a union that joined, the
  // set's root is its top, else the root it had.
  bool UniteRoots(uint64_t rootA, uint64_t rootB, Union& found) {
    found.rootA = rootA;
    found.rootB = rootB;
    if (found.rootA == found.rootB) return false;
    Node& nodeA = m_nodes[found.rootA];
    Node& nodeB = m_nodes[found.rootB];
    found.representativeA = nodeA.representative;
    found.representativeB = nodeB.representative;
    found.marksB = nodeB.marks;
    const bool aLarger = nodeA.size >= nodeB.size;
    Node& top = aLarger ? nodeA : nodeB;
    Node& below = aLarger ? nodeB : nodeA;
    found.top = aLarger ? found.rootA : found.rootB;
    const uint32_t marks = nodeA.marks | nodeB.marks;
    top.representative = static_cast<uint32_t>(found.representativeA);
    top.marks = marks;
    top.size += below.size;
    below.parent = static_cast<uint32_t>(found.top);
    return true;
  }
  // True when a and b were in two sets.
  bool Unite(uint64_t a, uint64_t b) {
    Union found;
    return Unite(a, b, found);
  }
  // Puts the vertex `v`, a set of its own that no vertex was put below,
  // under `target` without counting it in target's set: the caller adds
  // such vertices with Grow. Only v is written, so a thread may put its
  // vertices while others unite sets that do not hold them.
  void PutBelow(uint64_t v, uint64_t target) { m_nodes[v].parent = static_cast<uint32_t>(target); }
  // Adds `count` vertices put below a vertex of v's set to its size.
  void Grow(uint64_t v, uint64_t count) { m_nodes[FindRoot(v)].size += static_cast<uint32_t>(count); }
  // The root of v's set, halving the path to it (so it writes).
  uint64_t FindRoot(uint64_t v) {
    while (m_nodes[v].parent != v) {
      m_nodes[v].parent = m_nodes[m_nodes[v].parent].parent;
      v = m_nodes[v].parent;
    }
    return v;
  }
  // The same, for a caller that expects `root` (a root) to be it: when v
  // is that root or right below it, one load and no write.
  uint64_t FindRootNear(uint64_t v, uint64_t root) {
    return m_nodes[v].parent == root ? root : FindRoot(v);
  }
  // Read-only from here on: no path halving, so threads may share them.
  uint64_t RootOf(uint64_t v) const {
    while (m_nodes[v].parent != v) v = m_nodes[v].parent;
    return v;
  }
  // What a root holds for its set.
  struct RootSet {
    uint64_t representative;
    uint64_t size;
    uint32_t marks;
  };
  // The set whose root is `root` (as FindRoot or RootOf gives it), read in
  // one look instead of a walk to the root for each field.
  RootSet SetOfRoot(uint64_t root) const {
    const Node& node = m_nodes[root];
    return {node.representative, node.size, node.marks};
  }
  uint64_t RepresentativeOf(uint64_t v) const { return m_nodes[RootOf(v)].representative; }
  uint64_t SizeOf(uint64_t v) const { return m_nodes[RootOf(v)].size; }
  uint32_t MarksOf(uint64_t v) const { return m_nodes[RootOf(v)].marks; }

 private:
  // A vertex's parent, its set's size, representative and marks
  // (meaningful at a root) side by side: a union reads and writes all four
  // of both roots, one cache line each.
  struct Node {
    uint32_t parent;
    uint32_t size;
    uint32_t representative;
    uint32_t marks;
  };
  std::vector<Node, UnwrittenAllocator<Node>> m_nodes;
};
