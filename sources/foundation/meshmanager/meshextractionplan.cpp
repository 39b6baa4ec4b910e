/*
 * Turns a pyramid level into numbered blocks and answers where each block lies, which voxels of it
 * are visited and which neighbours it touches. A chosen level is described by its index range and
 * its boxes, both following the breadth-first numbering, so an index and a position in the box
 * list name the same block. Octree neighbours come from the marching cubes, while those of a 4-ary
 * tree are worked out here by way of a cell position. Nothing is kept between calls.
 */
#include "foundation/meshmanager/meshextractionplan.h"

#include <algorithm>
#include <cmath>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcommon/nqcommon.h"

namespace {

constexpr int kQuadTreeK = 4;
// Axis bits of the upper neighbour directions, as in the marching cubes.
constexpr int kPlanDirectionAxes[7] = {1, 2, 4, 3, 5, 6, 7};

bool IsQuadTree(int treeK) { return treeK == kQuadTreeK; }

// 2^level on a halved axis, 1 on the depth of a 4-ary tree.
glm::ivec3 LevelFactor(int level, int treeK) {
  // Level 2 gives (4, 4, 4) for an octree and (4, 4, 1) for a 4-ary tree.
  const int32_t factor = ipow(2, level);
  return glm::ivec3(factor, factor, IsQuadTree(treeK) ? 1 : factor);
}

// The block's cell at its level in a 4-ary tree, and the level's depth.
struct QuadCell {
  int depth = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// Climbs from the block to the root, collecting child numbers deepest first, then replays them
// from the root so that each adds one low bit to x and y. Block 7 yields digits 2 and 0, hence
// depth 2, x 0, y 1; the root yields no digits and depth 0.
QuadCell QuadCellOf(int32_t block) {
  QuadCell cell;
  std::vector<int32_t> digits;
  for (int32_t n = block; n > 0; n = (n - 1) / kQuadTreeK) digits.push_back((n - 1) % kQuadTreeK);
  cell.depth = static_cast<int>(digits.size());
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    cell.x = cell.x * 2 + (*it & 1);
    cell.y = cell.y * 2 + ((*it >> 1) & 1);
  }
  return cell;
}

// The inverse of QuadCellOf: the highest bit picks the child of the root, so bits are read
// downwards. Depth 2, x 1, y 1 goes from 0 to block 1 and then to 1 * 4 + 1 + 3 = 8.
int32_t QuadBlockOf(const QuadCell& cell) {
  int32_t block = 0;
  for (int bit = cell.depth - 1; bit >= 0; --bit) {
    const int32_t child = ((cell.x >> bit) & 1) | (((cell.y >> bit) & 1) << 1);
    block = block * kQuadTreeK + 1 + child;
  }
  return block;
}

// Going through the cell lets a step cross into another parent: block 7 is cell (0, 1) at depth 2,
// its +y neighbour is cell (0, 2), which is block 13 under parent 3.
int32_t QuadNeighbourBlock(int32_t block, int direction) {
  const int axes = kPlanDirectionAxes[direction];
  if ((axes & 4) != 0) return -1;  // a block spans the whole depth
  QuadCell cell = QuadCellOf(block);
  const int32_t side = 1 << cell.depth;
  cell.x += axes & 1;
  cell.y += (axes >> 1) & 1;
  // Steps only ever add, so the upper edge is the one bound to test.
  if (cell.x >= side || cell.y >= side) return -1;
  return QuadBlockOf(cell);
}

}  // namespace

int MeshExtractionPlan::ChooseLevel(bool maskPreview, bool levelFixed, int fixedLevel, int treeK,
                                    int requestedLevel, int pyramidHeight) {
  if (maskPreview && levelFixed) return fixedLevel;
  if (!maskPreview && IsQuadTree(treeK)) return 0;
  return std::min(requestedLevel, pyramidHeight);
}

// Applies the child numbering once per level, following the first child each time. For arity 8 and
// level 2, firstIndex goes 0, 1, 9, blockCount reaches 64 and levelScale 0.25. The count fits
// int32_t up to level 10 for arity 8 and level 15 for arity 4.
ExtractionLevel MeshExtractionPlan::DescribeLevel(int level, int treeK) {
  ExtractionLevel result;
  result.level = level;
  for (int i = 0; i < level; ++i) {
    result.blockCount *= treeK;
    result.firstIndex = result.firstIndex * treeK + 1;
    result.levelScale *= 0.5f;
  }
  return result;
}

std::vector<NodeBox> MeshExtractionPlan::LevelBoxes(int level, int treeK) {
  std::vector<NodeBox> boxes{NodeBox{}};
  for (int depth = 0; depth < level; ++depth) {
    std::vector<NodeBox> children;
    children.reserve(boxes.size() * static_cast<size_t>(treeK));
    // Parents outside and children inside keep the list in block order; swapping the loops would
    // break the match with firstIndex + i.
    for (const NodeBox& box : boxes) {
      for (int child = 0; child < treeK; ++child) {
        NodeBox childBox = MarchingCubes::GetChildNodeBox(box, child);
        if (IsQuadTree(treeK)) {
          // Children 0 to 3 have bit 2 clear, so the octree box would cover just the lower half in
          // z; the parent's depth is put back.
          childBox.min.z = box.min.z;
          childBox.max.z = box.max.z;
        }
        children.push_back(childBox);
      }
    }
    boxes = std::move(children);
  }
  return boxes;
}

BlockVoxelRegion MeshExtractionPlan::VoxelRegion(const glm::ivec3& blockSize, const NodeBox& region) {
  BlockVoxelRegion voxels{};
  for (int axis = 0; axis < 3; ++axis) {
    // With 64 voxels, 0.3 to 0.7 gives 20 to 44, so cells 20 to 43. A region thinner than a voxel
    // can end below its start: 0.30 to 0.31 gives 20 and 19.
    voxels[axis] = static_cast<int32_t>(std::ceil(static_cast<float>(blockSize[axis]) * region.min[axis]));
    voxels[axis + 3] = static_cast<int32_t>(static_cast<float>(blockSize[axis]) * region.max[axis]);
  }
  return voxels;
}

bool MeshExtractionPlan::NeedsNeighbour(const BlockVoxelRegion& region, const glm::ivec3& blockSize,
                                        int direction) {
  if (direction < 0 || direction > 6) return false;
  const int axes = kPlanDirectionAxes[direction];
  for (int axis = 0; axis < 3; ++axis) {
    // One required axis that stops short rules the neighbour out; direction 3 needs the region to
    // end at the block size in both x and y.
    if ((axes & (1 << axis)) != 0 && region[axis + 3] != blockSize[axis]) return false;
  }
  return true;
}

int32_t MeshExtractionPlan::NeighbourBlock(int32_t block, int direction, int treeK) {
  if (direction < 0 || direction > 6) return -1;
  if (IsQuadTree(treeK)) return QuadNeighbourBlock(block, direction);
  return MarchingCubes::GetNeighbourNode(block, direction);
}

glm::ivec3 MeshExtractionPlan::BlockOrigin(const glm::ivec3& blockSize, const NodeBox& box, int level, int treeK) {
  const glm::ivec3 factor = LevelFactor(level, treeK);
  glm::ivec3 origin(0);
  for (int axis = 0; axis < 3; ++axis) {
    // The box minimum is a fraction of the whole volume, so it is scaled by the blocks per axis:
    // 64 voxels, minimum 0.25 and level 2 give 64 * 0.25 * 4 = 64, the start of the second block.
    origin[axis] = static_cast<int32_t>(static_cast<float>(blockSize[axis]) * box.min[axis] *
                                        static_cast<float>(factor[axis]));
  }
  return origin;
}

glm::ivec3 MeshExtractionPlan::LevelSize(const glm::ivec3& blockSize, int level, int treeK) {
  return blockSize * LevelFactor(level, treeK);
}

glm::mat4 MeshExtractionPlan::ScaleMatrix(int pyramidHeight, int level, int treeK, const glm::vec3& voxelSize) {
  // A voxel doubles in edge with each level below the pyramid height: height 3 and level 1 give a
  // factor of 4.
  const float factor = static_cast<float>(ipow(2, pyramidHeight - level));
  const float zFactor = IsQuadTree(treeK) ? 1.0f : factor;
  glm::mat4 scale(1.0f);
  scale[0][0] = factor * voxelSize.x;
  scale[1][1] = factor * voxelSize.y;
  scale[2][2] = zFactor * voxelSize.z;
  return scale;
}

std::string MeshExtractionPlan::MeshName(const std::string& base, int number) {
  return base + "_" + std::to_string(number) + ".obj";
}

std::vector<uint16_t> MeshExtractionPlan::IdsWithSlots(const std::vector<uint16_t>& ids, size_t slotCount) {
  std::vector<uint16_t> kept;
  kept.reserve(ids.size());
  for (uint16_t id : ids) {
    // Slots count from 1, so an id equal to slotCount is still kept. Repeated ids stay repeated.
    if (id == 0 || id > slotCount) {
      Log(0, "Id %u has no surface slot (1 to %zu) and is left out of the extraction.", id, slotCount);
      continue;
    }
    kept.push_back(id);
  }
  return kept;
}
