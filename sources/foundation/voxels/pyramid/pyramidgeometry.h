#pragma once
// PyramidGeometry: how a volume is laid out as a pyramid of equal blocks.
//
// Level 0 is one block covering the whole (padded) volume; every level
// below splits each block of the level above into K children: K = 8 halves
// x, y and z, K = 4 halves x and y only (volumes of at most 16 planes, whose
// z would not stand halving). H, the pyramid height, is the index of the
// finest level, whose voxels are the source voxels. The block size is
// ceil(size / 2^H) on each split axis (the whole depth in z for K = 4), so
// the padded extent b x 2^H covers the volume; the padding is zero.
//
// Nodes are numbered as pyramidnumbering.h says (breadth first, the path
// within a level a base-K number of x + 2y + 4z digits); the node helpers
// here speak in block coordinates of a level.
//
// A value type; pure functions, any thread.
#include <cstdint>

#include <glm/vec3.hpp>

class PyramidGeometry {
 public:
  // The longest the finest blocks may be along a split axis.
  static constexpr int kMaxBlockEdge = 128;
  // Volumes of at most this many planes are split only in x and y.
  static constexpr int kMaxQuadtreeDepth = 16;
  // Heights beyond this do not fit a project file.
  static constexpr int kMaxHeight = 20;

  PyramidGeometry() = default;
  PyramidGeometry(int k, int height, const glm::ivec3& blockSize, const glm::ivec3& volumeSize)
      : m_k(k), m_height(height), m_blockSize(blockSize), m_volumeSize(volumeSize) {}

  // The layout of a volume of `size` voxels: K, the least height of at
  // least 1 whose finest blocks are at most kMaxBlockEdge long on every
  // split axis (at least 1 so that the root is always an overview), and
  // the block size. Invalid (K 0) when a component of the size is below 1
  // or the height would exceed kMaxHeight.
  static PyramidGeometry ForVolume(const glm::ivec3& size);

  bool Valid() const { return m_k == 4 || m_k == 8; }
  int GetK() const { return m_k; }
  int GetHeight() const { return m_height; }
  glm::ivec3 GetBlockSize() const { return m_blockSize; }
  // The unpadded source size.
  glm::ivec3 GetVolumeSize() const { return m_volumeSize; }
  // Blocks along each axis at `level`: 2^level on split axes, 1 in z for K = 4.
  glm::ivec3 GetBlocksAtLevel(int level) const;
  // Voxels along each axis of `level` (blocks x block size).
  glm::ivec3 GetExtentAtLevel(int level) const;
  // Voxels along each axis of `level` that stand for the volume, the rest
  // being padding: ceil(size / 2^(H - level)) on split axes.
  glm::ivec3 GetVolumeExtentAtLevel(int level) const;
  // The padded extent of the finest level.
  glm::ivec3 GetPaddedExtent() const { return GetExtentAtLevel(m_height); }

  // Nodes of one frame: (K^(H+1) - 1) / (K - 1).
  uint64_t GetNodeCount() const;
  // The first node of `level`: (K^level - 1) / (K - 1).
  uint64_t GetLevelStart(int level) const;
  // The node of the block at block coordinates `cell` of `level`.
  uint64_t GetNode(int level, const glm::ivec3& cell) const;
  // The block coordinates of a node of `level` (the inverse of GetNode).
  glm::ivec3 GetCell(int level, uint64_t node) const;
  // The level a node lies in.
  int GetLevelOfNode(uint64_t node) const;

 private:
  int m_k = 0;
  int m_height = 0;
  glm::ivec3 m_blockSize{0, 0, 0};
  glm::ivec3 m_volumeSize{0, 0, 0};
};
