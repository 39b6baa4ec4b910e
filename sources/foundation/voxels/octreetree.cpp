/*
 * Derives the parent, level and box of a node in a K-ary tree from its breadth-first id alone,
 * with the root as node 0. Init sets the arity that the other queries divide by, so it must
 * succeed before they are called.
 */
#include "foundation/voxels/octreetree.h"

#include <vector>

#include "nqframework/nqassert.h"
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

// For K = 8, nodes 1 to 8 give 0 and node 9 gives 1.
int64_t OctreeTree::Parent(int64_t node) const {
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
  std::vector<int> path;
  // The child digits come out deepest first, so the halving below walks them backwards from the
  // root. For K = 8, node 10 yields 1, then 0.
  for (; node > 0; node = (node - 1) / m_k) path.push_back(static_cast<int>((node - 1) % m_k));
  OctreeBox box = root;
  for (auto it = path.rbegin(); it != path.rend(); ++it) box = ChildBox(box, *it, m_k);
  return box;
}
