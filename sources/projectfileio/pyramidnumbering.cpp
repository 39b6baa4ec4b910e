/*
 * Converts between node ids, levels, paths and voxel offsets by arithmetic alone. LevelStart is
 * the base of the rest: LevelOf searches it, PathWithinLevel subtracts it and NodeAtPoint adds it
 * back. BlockOffset and NodeAtPoint are inverses, so a change to the digit order in one must be
 * made in the other.
 */
#include "projectfileio/pyramidnumbering.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ProjectIO {

namespace {
constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  // The division tests for overflow before the product can wrap; a zero `a` skips it.
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

// Axes split at each level: x, y and, for an octree, z.
int SplitAxes(int k) { return k == 4 ? 2 : 3; }
}  // namespace

uint64_t PyramidNumbering::Power(int k, int power) {
  uint64_t result = 1;
  for (int i = 0; i < power; ++i) result = SaturatingMultiply(result, static_cast<uint64_t>(k));
  return result;
}

uint64_t PyramidNumbering::LevelStart(int k, int level) {
  if (level <= 0) return 0;
  const uint64_t power = Power(k, level);
  // Dividing a saturated power would give an ordinary-looking number and hide the overflow from
  // callers.
  if (power == kSaturated) return kSaturated;
  // With K = 8, level 2 starts at (64 - 1) / 7 = 9, after the root and its 8 children.
  return (power - 1) / static_cast<uint64_t>(k - 1);
}

uint64_t PyramidNumbering::NodesPerFrame(int k, int pyramidHeight) {
  return LevelStart(k, pyramidHeight + 1);
}

uint64_t PyramidNumbering::IndexCapacity(int k, int frames, int pyramidHeight) {
  if (frames < 1 || pyramidHeight < 0) return 0;
  const uint64_t needed =
      SaturatingMultiply(static_cast<uint64_t>(frames), NodesPerFrame(k, pyramidHeight));
  // Also catches a saturated count, and keeps bit_ceil within what 64 bits can represent.
  if (needed > (1ULL << 62)) return kSaturated;
  return std::bit_ceil(needed);
}

int64_t PyramidNumbering::Parent(int k, int64_t node) {
  if (node <= 0) return -1;
  return (node - 1) / k;
}

int PyramidNumbering::LevelOf(int k, int64_t node) {
  if (node < 0) return -1;
  int level = 0;
  while (static_cast<uint64_t>(node) >= LevelStart(k, level + 1)) ++level;
  return level;
}

int64_t PyramidNumbering::PathWithinLevel(int k, int64_t node) {
  return node - static_cast<int64_t>(LevelStart(k, LevelOf(k, node)));
}

glm::ivec3 PyramidNumbering::BlockOffset(int k, const glm::ivec3& blockSize, int level,
                                         int64_t path) {
  glm::ivec3 offset(0);
  const int axes = SplitAxes(k);
  for (int s = level - 1; s >= 0; --s) {
    // With K = 8 and level 2, path 10 has the digits 1 and 2: the first moves x by 2 blocks, the
    // second y by 1.
    const int64_t digit = (path / static_cast<int64_t>(Power(k, s))) % k;
    for (int axis = 0; axis < axes; ++axis) {
      if (digit & (1 << axis)) offset[axis] += (1 << s) * blockSize[axis];
    }
  }
  return offset;
}

glm::ivec3 PyramidNumbering::FullResolutionOffset(int k, const glm::ivec3& blockSize,
                                                  int pyramidHeight, int64_t node) {
  const int level = LevelOf(k, node);
  glm::ivec3 offset = BlockOffset(k, blockSize, level, PathWithinLevel(k, node));
  // A voxel at this level spans 2^(height - level) full-resolution voxels; the max prevents a
  // negative shift for a node below the pyramid.
  const int scale = 1 << std::max(pyramidHeight - level, 0);
  for (int axis = 0; axis < SplitAxes(k); ++axis) offset[axis] *= scale;
  return offset;
}

int64_t PyramidNumbering::NodeAtPoint(int k, const glm::ivec3& blockSize, int level,
                                      const glm::vec3& point) {
  if (level <= 0) return 0;
  const int axes = SplitAxes(k);
  const int64_t blocksPerAxis = int64_t{1} << level;
  int64_t path = 0;
  // Block (2, 1, 0) of level 2 with K = 8 gives path 8 + 2 = 10, so node 9 + 10 = 19.
  for (int axis = 0; axis < axes; ++axis) {
    int64_t c = static_cast<int64_t>(std::floor(point[axis] / blockSize[axis]));
    c = std::clamp<int64_t>(c, 0, blocksPerAxis - 1);
    // Bit s of the block coordinate is the axis bit of digit s.
    for (int s = 0; s < level; ++s) {
      if (c & (int64_t{1} << s)) path += (int64_t{1} << axis) * static_cast<int64_t>(Power(k, s));
    }
  }
  return static_cast<int64_t>(LevelStart(k, level)) + path;
}

}  // namespace ProjectIO
