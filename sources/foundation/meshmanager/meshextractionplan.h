#pragma once
// MeshExtractionPlan: the arithmetic of cutting one pyramid level into
// extraction blocks. Blocks are numbered breadth-first from the root (0);
// the children of block n are n·K + 1 to n·K + K (K the tree's arity, 8 or
// 4). Child number bit 0 takes the upper half in x, bit 1 in y, bit 2 in z;
// a 4-ary tree halves only x and y, so each of its blocks spans the whole
// depth.
//
// Thread: stateless, any thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/marchingcubes/nodebox.h"

// The blocks of one level: blocks firstIndex to firstIndex + blockCount - 1,
// each levelScale of the volume's edge long on a halved axis.
struct ExtractionLevel {
  int level = 0;
  int32_t firstIndex = 0;
  int32_t blockCount = 1;
  float levelScale = 1.0f;
};

// Cells visited in a block: minimum x, y, z then maximum x, y, z (the
// maximum exclusive), in voxels of the block.
using BlockVoxelRegion = std::array<int32_t, 6>;

class MeshExtractionPlan {
 public:
  // The level to extract. In mask preview a fixed octree level is used as
  // it is; otherwise the requested level capped at the pyramid height, and
  // a 4-ary tree outside mask preview is extracted whole (level 0).
  static int ChooseLevel(bool maskPreview, bool levelFixed, int fixedLevel, int treeK, int requestedLevel,
                         int pyramidHeight);
  static ExtractionLevel DescribeLevel(int level, int treeK);
  // The level's block boxes in block order (the i-th is block firstIndex + i).
  static std::vector<NodeBox> LevelBoxes(int level, int treeK);
  // The cells of a block of `blockSize` voxels that `region` (normalised to
  // the block) covers: a fractional minimum starts at the next whole voxel,
  // a fractional maximum ends at the voxel below.
  static BlockVoxelRegion VoxelRegion(const glm::ivec3& blockSize, const NodeBox& region);
  // Whether the upper neighbour in `direction` (0 +x, 1 +y, 2 +z, 3 +x+y,
  // 4 +x+z, 5 +y+z, 6 +x+y+z) is read: the region reaches the block's upper
  // face on every axis of the direction.
  static bool NeedsNeighbour(const BlockVoxelRegion& region, const glm::ivec3& blockSize, int direction);
  // The neighbour block at the same level, or -1 outside the volume (for a
  // 4-ary tree every +z neighbour).
  static int32_t NeighbourBlock(int32_t block, int direction, int treeK);
  // The block's first voxel and the volume's size, in voxels of the level.
  static glm::ivec3 BlockOrigin(const glm::ivec3& blockSize, const NodeBox& box, int level, int treeK);
  static glm::ivec3 LevelSize(const glm::ivec3& blockSize, int level, int treeK);
  // From voxels of the level to the project's units at full resolution.
  static glm::mat4 ScaleMatrix(int pyramidHeight, int level, int treeK, const glm::vec3& voxelSize);
  // "<base>_<number>.obj".
  static std::string MeshName(const std::string& base, int number);
  // The ids that have a result slot (1 to slotCount), in order; each other
  // one is named in a log line and dropped.
  static std::vector<uint16_t> IdsWithSlots(const std::vector<uint16_t>& ids, size_t slotCount);
};
