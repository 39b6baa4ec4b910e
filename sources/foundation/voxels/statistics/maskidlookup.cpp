/*
 * Turns a full-resolution point into a mask id: it finds the point's block, scales the point into
 * that block's raster and reads one sample. Blocks pass through a short list ordered by last use,
 * which even a hit reorders.
 */
#include "foundation/voxels/statistics/maskidlookup.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

namespace {

// A voxel on a block corner asks seven neighbours.
constexpr size_t kKeptBlocks = 8;

}  // namespace

MaskIdLookup::MaskIdLookup(ProjectIO::MaskOctreeReader& reader, int frame, int level, const glm::ivec3& dimensions,
                           int treeK, int pyramidHeight)
    : m_reader(reader),
      m_frame(frame),
      m_level(level),
      m_dimensions(dimensions),
      m_treeK(treeK),
      m_pyramidHeight(pyramidHeight) {}

uint16_t MaskIdLookup::IdAt(const glm::vec3& point) {
  if (glm::any(glm::lessThan(point, glm::vec3(0.0f))) || glm::any(glm::greaterThanEqual(point, glm::vec3(m_dimensions))))
    return 0;
  const Kept& kept = BlockFor(point);
  const Raster& raster = kept.block.raster;
  if (!raster.Valid()) return 0;
  // With a block offset of 8 and a scale of 0.5, coordinate 10.5 gives 1.25, so mask voxel 1.
  const glm::ivec3 voxel(glm::floor((point - kept.block.offset) * kept.scale));
  const glm::ivec3 size = raster.GetSize();
  if (glm::any(glm::lessThan(voxel, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(voxel, size))) return 0;
  // Rows are padded to 4 bytes (a block of odd width).
  return reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(voxel.y, voxel.z))[voxel.x];
}

// The reference holds only until the next call, which may rotate, erase or grow the list.
const MaskIdLookup::Kept& MaskIdLookup::BlockFor(const glm::vec3& point) {
  const int64_t node = m_reader.GetLevelIndexByPoint(m_frame, m_level, point);
  const auto found = std::find_if(m_kept.begin(), m_kept.end(), [node](const Kept& kept) { return kept.node == node; });
  if (found != m_kept.end()) {
    std::rotate(found, found + 1, m_kept.end());
    return m_kept.back();
  }
  if (m_kept.size() == kKeptBlocks) m_kept.erase(m_kept.begin());
  Kept kept;
  kept.node = node;
  // The reader changes this copy to the level it found, which the scale needs; m_level must stay
  // as asked.
  int level = m_level;
  kept.block = m_reader.GetBlockByPoint(m_frame, level, point);
  kept.scale = ScaleOfLevel(level);
  m_kept.push_back(std::move(kept));
  return m_kept.back();
}

glm::vec3 MaskIdLookup::ScaleOfLevel(int level) const {
  // Two levels below m_pyramidHeight give 0.25; z shrinks too only when m_treeK is 8.
  const float planar = std::pow(0.5f, static_cast<float>(m_pyramidHeight - level));
  return {planar, planar, m_treeK == 8 ? planar : 1.0f};
}
