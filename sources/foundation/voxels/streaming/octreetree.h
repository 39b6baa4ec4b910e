#pragma once
// OctreeTree: the node arithmetic of one time point's block tree as the
// octree driver walks it: K children per node (8, or 4 when z is never
// split), numbered breadth first as pyramidnumbering.h says, levels 0 (the
// root) to H (the finest).
//
// The node count (K^(H+1) - 1) / (K - 1) is computed in 64 bits; a pyramid
// whose node count does not fit a 32-bit signed node id is refused, so
// every id the tree hands out fits an int and every per-node table can be
// indexed by it.
//
// A value type; pure functions, any thread.
#include <cstdint>

#include "foundation/voxels/streaming/octreebox.h"

class OctreeTree {
 public:
  // The largest node count a tree accepts.
  static constexpr int64_t kMaxNodes = 0x7FFFFFFF;

  OctreeTree() = default;
  // False (and the tree left empty) for a K other than 4 or 8, a negative
  // height, or a node count above kMaxNodes.
  bool Init(int k, int height);

  int GetK() const { return m_k; }
  int GetHeight() const { return m_height; }
  int64_t GetNodeCount() const { return m_nodeCount; }
  bool Contains(int64_t node) const { return node >= 0 && node < m_nodeCount; }
  // -1 for the root.
  int64_t Parent(int64_t node) const;
  // Child i (0 to K - 1); it may lie outside the tree below the finest level.
  int64_t Child(int64_t node, int i) const { return node * m_k + 1 + i; }
  bool HasChildren(int64_t node) const { return Contains(Child(node, 0)); }
  int LevelOf(int64_t node) const;

  // Child i of a box: bit 0 of i takes the upper half in x, bit 1 in y,
  // bit 2 in z; for K = 4 the z range is kept. Any other K raises an
  // assertion report and yields an all-zero box.
  static OctreeBox ChildBox(const OctreeBox& box, int i, int k);
  // The box of a node, from the root box.
  OctreeBox NodeBox(const OctreeBox& root, int64_t node) const;

 private:
  int m_k = 0;
  int m_height = -1;
  int64_t m_nodeCount = 0;
};
