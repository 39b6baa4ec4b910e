/*
 * Read-only access to a project's mask blocks by node or by point, on top of MaskFile. Init opens
 * the file and sets m_open, without which the block queries answer "none" and reads give an empty
 * raster. GetBlockByPoint joins the other methods: it finds the node under a point and climbs to
 * coarser levels until one has a record.
 */
#include "projectfileio/maskoctreereader.h"

#include <algorithm>

#include "projectfileio/project.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

bool MaskOctreeReader::Init(const Project& project, DataType /*dataType*/, Channels /*channels*/,
                            const glm::ivec3& blockSize, int frameCount, int pyramidHeight) {
  return InitFromPath(project.GetPathToVqkFile(), project.GetTreeK(), blockSize, frameCount,
                      pyramidHeight);
}

bool MaskOctreeReader::InitFromPath(const boost::filesystem::path& path, int treeK,
                                    const glm::ivec3& blockSize, int frameCount,
                                    int pyramidHeight) {
  m_open = false;
  // Stays true when the file is merely missing, although Init returns false then. Only a failed
  // Init of m_file or a broken file clears it.
  m_editable = true;
  m_blockSize = blockSize;
  if (!m_file.Init(path, treeK, blockSize, frameCount, pyramidHeight)) {
    m_file.Close();
    m_editable = false;
    return false;
  }
  switch (m_file.Open(false)) {
    case MaskFile::OpenResult::kMissing:
      return false;
    case MaskFile::OpenResult::kBroken:
      m_editable = false;
      return false;
    default:
      m_open = true;
      return true;
  }
}

bool MaskOctreeReader::GetHasBlocks() const {
  if (!m_open) return false;
  for (uint64_t entry : m_file.GetIndex().entries) {
    // Bit 0 is the stale flag, so an entry of 1 is a stale node without a record; record positions
    // start at 2 or more.
    if (entry >= 2) return true;
  }
  return false;
}

bool MaskOctreeReader::DoesBlockExist(int frame, int64_t node) const {
  return m_open && m_file.HasRecord(frame, node);
}

bool MaskOctreeReader::HasBlocksInFrame(int frame) const { return m_open && m_file.HasRecordInFrame(frame); }

int64_t MaskOctreeReader::GetLevelIndexByPoint(int /*frame*/, int level,
                                               const glm::vec3& point) const {
  glm::vec3 levelPoint = point;
  // Each level above the finest halves the coordinates: with height 3, level 1 divides by 4, and x
  // = 100 becomes 25. The clamp keeps the shift from going negative for a level beyond the height.
  const float scale = static_cast<float>(1 << std::max(m_file.GetPyramidHeight() - level, 0));
  levelPoint.x /= scale;
  levelPoint.y /= scale;
  if (m_file.GetTreeK() == 8) levelPoint.z /= scale;
  return PyramidNumbering::NodeAtPoint(m_file.GetTreeK(), m_blockSize, level, levelPoint);
}

glm::vec3 MaskOctreeReader::GetBlockOffset(int /*frame*/, int /*level*/, int64_t node) const {
  return glm::vec3(
      PyramidNumbering::FullResolutionOffset(m_file.GetTreeK(), m_blockSize, m_file.GetPyramidHeight(), node));
}

Raster MaskOctreeReader::ReadBlock(int frame, int64_t node) {
  return m_open ? m_file.ReadBlock(frame, node) : Raster();
}

MaskBlock MaskOctreeReader::GetBlockByPoint(int frame, int& level, const glm::vec3& point) {
  MaskBlock block;
  block.timepoint = frame;
  // Walks from the wanted level towards the root at 0. `level` changes only on a hit, telling the
  // caller which level the block came from.
  for (int at = level; at >= 0; --at) {
    const int64_t node = GetLevelIndexByPoint(frame, at, point);
    if (!DoesBlockExist(frame, node)) continue;
    block.raster = MaskFile::ToImageBlock(ReadBlock(frame, node), m_blockSize);
    // A record that exists ends the search even if its voxels cannot be read; the damage is
    // reported instead of being covered by a coarser block.
    block.damaged = !block.raster.Valid();
    block.offset = GetBlockOffset(frame, at, node);
    block.path = static_cast<int32_t>(node);
    level = at;
    return block;
  }
  return block;
}

}  // namespace ProjectIO
