/*
 * Splits a volume into a quadtree or octree of equal blocks and numbers its nodes. ForVolume picks
 * the shape; the other methods derive from it. Nodes count level by level from the root, and
 * within a level by the path of child digits, which GetNode builds and GetCell takes apart.
 */
#include "foundation/voxels/pyramidgeometry.h"

namespace {

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

uint64_t Power(uint64_t base, int exponent) {
  uint64_t result = 1;
  for (int i = 0; i < exponent; ++i) result *= base;
  return result;
}

}  // namespace

PyramidGeometry PyramidGeometry::ForVolume(const glm::ivec3& size) {
  if (size.x < 1 || size.y < 1 || size.z < 1) return {};
  const int k = size.z <= kMaxQuadtreeDepth ? 4 : 8;
  // Takes the smallest height whose blocks fit. A quadtree keeps the full depth in each block, so
  // z isn't limited there.
  for (int height = 1; height <= kMaxHeight; ++height) {
    const int split = 1 << height;
    const glm::ivec3 block(CeilDiv(size.x, split), CeilDiv(size.y, split),
                           k == 8 ? CeilDiv(size.z, split) : size.z);
    const bool fits = block.x <= kMaxBlockEdge && block.y <= kMaxBlockEdge &&
                      (k == 4 || block.z <= kMaxBlockEdge);
    if (fits) return PyramidGeometry(k, height, block, size);
  }
  return {};
}

glm::ivec3 PyramidGeometry::GetBlocksAtLevel(int level) const {
  const int split = 1 << level;
  return {split, split, m_k == 8 ? split : 1};
}

glm::ivec3 PyramidGeometry::GetExtentAtLevel(int level) const {
  return GetBlocksAtLevel(level) * m_blockSize;
}

uint64_t PyramidGeometry::GetNodeCount() const {
  return Valid() ? GetLevelStart(m_height + 1) : 0;
}

uint64_t PyramidGeometry::GetLevelStart(int level) const {
  // Sum of the finer-growing levels before this one: for k = 8, level 2 starts at (64 - 1) / 7 = 9
  // = 1 + 8.
  return (Power(m_k, level) - 1) / (m_k - 1);
}

uint64_t PyramidGeometry::GetNode(int level, const glm::ivec3& cell) const {
  uint64_t path = 0;
  // Highest bit first, so siblings are neighbours. With k = 8, cell (2, 1, 3) on level 2 has
  // digits 5 and 6: path 46, node 55.
  for (int bit = level - 1; bit >= 0; --bit) {
    const int digit = ((cell.x >> bit) & 1) | (((cell.y >> bit) & 1) << 1) |
                      (m_k == 8 ? (((cell.z >> bit) & 1) << 2) : 0);
    path = path * m_k + digit;
  }
  return GetLevelStart(level) + path;
}

glm::ivec3 PyramidGeometry::GetCell(int level, uint64_t node) const {
  uint64_t path = node - GetLevelStart(level);
  glm::ivec3 cell(0);
  for (int bit = 0; bit < level; ++bit) {
    const int digit = static_cast<int>(path % m_k);
    path /= m_k;
    cell.x |= (digit & 1) << bit;
    cell.y |= ((digit >> 1) & 1) << bit;
    cell.z |= ((digit >> 2) & 1) << bit;
  }
  return cell;
}

int PyramidGeometry::GetLevelOfNode(uint64_t node) const {
  int level = 0;
  while (level < m_height && node >= GetLevelStart(level + 1)) ++level;
  return level;
}
