/*
 * Chooses how a volume is cut into blocks and translates between levels, block cells and node
 * numbers. ForVolume settles K, height and block size; the other methods derive their results from
 * these, leaving the numbering itself to PyramidNumbering. A level must lie within 0 to the
 * height, since it becomes a shift count.
 */
#include "foundation/voxels/pyramid/pyramidgeometry.h"

#include "projectfileio/pyramidnumbering.h"

namespace {

// In 64 bits: a header's size may be the largest int.
int CeilDiv(int value, int divisor) {
  return static_cast<int>((int64_t{value} + divisor - 1) / divisor);
}

}  // namespace

PyramidGeometry PyramidGeometry::ForVolume(const glm::ivec3& size) {
  if (size.x < 1 || size.y < 1 || size.z < 1) return {};
  const int k = size.z <= kMaxQuadtreeDepth ? 4 : 8;
  // The first height that fits wins: 300 x 200 x 40 voxels give 150-wide blocks at height 1, over
  // the limit, then 75 x 50 x 10 at height 2.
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

glm::ivec3 PyramidGeometry::GetVolumeExtentAtLevel(int level) const {
  // Counts from the finest level: at height 2, a width of 300 spans 150 voxels at level 1.
  const int split = 1 << (m_height - level);
  return {CeilDiv(m_volumeSize.x, split), CeilDiv(m_volumeSize.y, split),
          m_k == 8 ? CeilDiv(m_volumeSize.z, split) : m_volumeSize.z};
}

uint64_t PyramidGeometry::GetNodeCount() const {
  return Valid() ? ProjectIO::PyramidNumbering::NodesPerFrame(m_k, m_height) : 0;
}

uint64_t PyramidGeometry::GetLevelStart(int level) const {
  return ProjectIO::PyramidNumbering::LevelStart(m_k, level);
}

// Looks the block up by its first voxel: cell (1, 0, 0) of 75-wide blocks becomes point (75, 0,
// 0).
uint64_t PyramidGeometry::GetNode(int level, const glm::ivec3& cell) const {
  return static_cast<uint64_t>(ProjectIO::PyramidNumbering::NodeAtPoint(
      m_k, m_blockSize, level, glm::vec3(cell * m_blockSize)));
}

glm::ivec3 PyramidGeometry::GetCell(int level, uint64_t node) const {
  // The node must belong to this level, or the path is meaningless.
  const int64_t path = static_cast<int64_t>(node - GetLevelStart(level));
  return ProjectIO::PyramidNumbering::BlockOffset(m_k, m_blockSize, level, path) / m_blockSize;
}

int PyramidGeometry::GetLevelOfNode(uint64_t node) const {
  return ProjectIO::PyramidNumbering::LevelOf(m_k, static_cast<int64_t>(node));
}
