/*
 * Derives a node's parent, level and box from its breadth-first number and the arity alone. Init
 * must succeed first, since the climbs towards the root divide by the arity, which is 0 in an
 * empty tree.
 */
#include "foundation/voxels/streaming/octreetree.h"

#include <array>

#include "nqframework/nqbase/nqassert.h"
#include "projectfileio/pyramidnumbering.h"

bool OctreeTree::Init(int k, int height) {
  *this = OctreeTree();
  if ((k != 4 && k != 8) || height < 0) return false;
  const uint64_t count = ProjectIO::PyramidNumbering::NodesPerFrame(k, height);
  if (count > static_cast<uint64_t>(kMaxNodes)) return false;
  m_k = k;
  m_height = height;
  m_nodeCount = static_cast<int64_t>(count);
  return true;
}

int64_t OctreeTree::Parent(int64_t node) const {
  // Children of n are numbered n * K + 1 to n * K + K, so for K = 8 nodes 9 to 16 all give 1.
  return node > 0 ? (node - 1) / m_k : -1;
}

int OctreeTree::LevelOf(int64_t node) const {
  int level = 0;
  for (; node > 0; node = (node - 1) / m_k) ++level;
  return level;
}

OctreeBox OctreeTree::ChildBox(const OctreeBox& box, int i, int k) {
  VQASSERT(k == 4 || k == 8, "Unsupported tree arity %d", k);
  if (k != 4 && k != 8) return OctreeBox();
  const glm::vec3 centre = box.Centre();
  OctreeBox child = box;
  for (int axis = 0; axis < (k == 8 ? 3 : 2); ++axis) {
    if ((i >> axis) & 1) {
      child.min[axis] = centre[axis];
    } else {
      child.max[axis] = centre[axis];
    }
  }
  return child;
}

OctreeBox OctreeTree::NodeBox(const OctreeBox& root, int64_t node) const {
  // Streaming asks for the boxes of every used block of an update: no
  // allocation. A path of 64 steps outgrows any tree Init accepts.
  std::array<int, 64> path{};
  size_t length = 0;
  // Climbing yields the finest step first, hence the backward replay: for K = 8, node 10 stores 1,
  // then 0, and the box takes the root's child 0, then child 1 of that.
  for (; node > 0 && length < path.size(); node = (node - 1) / m_k) {
    path[length++] = static_cast<int>((node - 1) % m_k);
  }
  OctreeBox box = root;
  while (length > 0) box = ChildBox(box, path[--length], m_k);
  return box;
}
