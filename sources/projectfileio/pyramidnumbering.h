#pragma once
// Breadth-first numbering of the blocks of one frame's pyramid. Level 0 is
// the root block covering the whole volume; each level below splits every
// block into K children (K = 8, or K = 4 when z is never halved). Node ids:
// the root is 0, the children of n are n*K + 1 ... n*K + K, the parent is
// (n - 1) / K, level L starts at (K^L - 1) / (K - 1). Within a level a
// block's path is a base-K number, most significant digit first (the split
// just below the root), each digit x + 2y + 4z with x, y, z = 1 for the upper
// half of the parent along that axis.
//
// Pure functions; any thread. Counts are computed in 64 bits and saturate at
// UINT64_MAX instead of wrapping, so callers can compare them with limits.
#include <cstdint>

#include <glm/vec3.hpp>

namespace ProjectIO {

class PyramidNumbering {
 public:
  // K^power, saturating.
  static uint64_t Power(int k, int power);
  // First node id of `level`.
  static uint64_t LevelStart(int k, int level);
  // Nodes of one frame: (K^(H+1) - 1) / (K - 1).
  static uint64_t NodesPerFrame(int k, int pyramidHeight);
  // Smallest power of two not below frames x nodes per frame; UINT64_MAX
  // when it does not fit.
  static uint64_t IndexCapacity(int k, int frames, int pyramidHeight);
  // -1 for the root (or a negative id).
  static int64_t Parent(int k, int64_t node);
  static int64_t FirstChild(int k, int64_t node) { return node * k + 1; }
  // Level of a node id (0 for the root); -1 for a negative id.
  static int LevelOf(int k, int64_t node);
  // Path of the node within its level.
  static int64_t PathWithinLevel(int k, int64_t node);
  // The block's first voxel in the voxel grid of its own level.
  static glm::ivec3 BlockOffset(int k, const glm::ivec3& blockSize, int level, int64_t path);
  // The same in full-resolution voxels of a pyramid of height H.
  static glm::ivec3 FullResolutionOffset(int k, const glm::ivec3& blockSize, int pyramidHeight,
                                         int64_t node);
  // Node id of the block of `level` containing `point` (voxels of that
  // level); points outside the level are clamped to its border blocks.
  static int64_t NodeAtPoint(int k, const glm::ivec3& blockSize, int level,
                             const glm::vec3& point);
};

}  // namespace ProjectIO
