/*
 * Cuts a world box into tiles on the full-resolution voxel grid and maps each tile to the texture
 * voxels of an octree node. ChooseRegion settles the box and SplitIntoTiles cuts it; for a tile,
 * FindNodeForBox walks down the tree, MoveBoxToParent steps back up, RegionInNode turns the node
 * box into voxels and RegionCentre leads back to world space. The methods only read m_geometry,
 * and only SplitIntoTiles checks it, so the others rely on a usable geometry.
 */
#include "foundation/voxels/autoannotation/autocounting/autocounttiling.h"

#include <algorithm>
#include <cmath>

#include <glm/vector_relational.hpp>

namespace {

// Voxel counts truncate toward zero, as a float-to-int conversion does.
glm::ivec3 TruncatedVoxels(const glm::vec3& world, const glm::vec3& voxelSize) {
  // Divides by each voxel size, so none may be zero; SplitIntoTiles checks that before it calls.
  return glm::ivec3(world * (1.0f / voxelSize));
}

// Whether the world box [boxMin, boxMax] lies in [nodeMin, nodeMax].
bool NodeHoldsBox(const glm::vec3& nodeMin, const glm::vec3& nodeMax, const glm::vec3& boxMin,
                  const glm::vec3& boxMax) {
  // Touching counts as inside, so a box that ends exactly on a node's middle plane still fits the
  // child on that side.
  for (int a = 0; a < 3; ++a)
    if (nodeMin[a] > boxMin[a] || boxMax[a] > nodeMax[a]) return false;
  return true;
}

}  // namespace

void AutoCountTiling::ChooseRegion(glm::vec3& regionMin, glm::vec3& regionMax) const {
  // The test is exact and covers both corners: one non-zero coordinate is enough to keep the
  // caller's box.
  if (regionMin != glm::vec3(0.0f) || regionMax != glm::vec3(0.0f)) return;
  regionMin = -m_geometry.dimensions * 0.5f;
  regionMax = m_geometry.dimensions * 0.5f;
}

bool AutoCountTiling::HasUsableGeometry() const {
  const bool treeIsKnown = m_geometry.treeK == 4 || m_geometry.treeK == 8;
  return treeIsKnown && m_geometry.pyramidHeight >= 0 &&
         glm::all(glm::greaterThan(m_geometry.blockSize, glm::ivec3(0))) &&
         glm::all(glm::greaterThan(m_geometry.voxelSize, glm::vec3(0.0f)));
}

std::vector<int> AutoCountTiling::AxisTileEnds(int origin, int extent, int step, int blockSide) {
  // With origin 100, extent 300, step 256 and blocks of 128, the ends are 128, 256, 384 and 400.
  // The step must be at least 1, or the offset would never advance.
  std::vector<int> ends;
  const int end = origin + extent;
  for (int offset = 0; offset < extent;) {
    const int start = origin + offset;
    int tileEnd = std::min(start + step, end);
    // A tile that crosses a block boundary ends at the first one, so that it
    // reads one node; a boundary further on would send it to a coarser node.
    const int startBlock = start / blockSide;
    // tileEnd - 1 is the tile's last voxel, so a tile that ends exactly on a boundary is not cut.
    if ((tileEnd - 1) / blockSide > startBlock) tileEnd = (startBlock + 1) * blockSide;
    ends.push_back(tileEnd);
    offset = tileEnd - origin;
  }
  return ends;
}

std::vector<AutoCountTiling::Tile> AutoCountTiling::SplitIntoTiles(const glm::vec3& regionMin,
                                                                   const glm::vec3& regionMax) const {
  if (!HasUsableGeometry()) return {};
  const glm::vec3& voxelSize = m_geometry.voxelSize;
  const glm::ivec3 extent = TruncatedVoxels(regionMax - regionMin, voxelSize);
  // Adding half the dimensions shifts the centred space to indices from 0: with dimension 100,
  // voxel size 0.5 and a region minimum of -20, the origin is voxel 60.
  const glm::ivec3 origin = TruncatedVoxels(m_geometry.dimensions * 0.5f + regionMin, voxelSize);
  std::vector<int> ends[3];
  for (int a = 0; a < 3; ++a) {
    if (extent[a] <= 0) return {};
    ends[a] = AxisTileEnds(origin[a], extent[a], std::min(extent[a], kMaxTileSide), m_geometry.blockSize[a]);
  }
  std::vector<Tile> tiles;
  tiles.reserve(ends[0].size() * ends[1].size() * ends[2].size());
  const glm::vec3 half = m_geometry.dimensions * 0.5f;
  for (size_t x = 0; x < ends[0].size(); ++x)
    for (size_t y = 0; y < ends[1].size(); ++y)
      for (size_t z = 0; z < ends[2].size(); ++z) {
        Tile tile;
        // Each tile starts where its neighbour before it ended, so the tiles meet without gap or
        // overlap.
        tile.start = glm::ivec3(x == 0 ? origin.x : ends[0][x - 1], y == 0 ? origin.y : ends[1][y - 1],
                                z == 0 ? origin.z : ends[2][z - 1]);
        tile.end = glm::ivec3(ends[0][x], ends[1][y], ends[2][z]);
        tile.worldMin = glm::vec3(tile.start) * voxelSize - half;
        tile.worldMax = glm::vec3(tile.end) * voxelSize - half;
        tiles.push_back(tile);
      }
  return tiles;
}

AutoCountTiling::NodeBox AutoCountTiling::FindNodeForBox(const glm::vec3& boxMin, const glm::vec3& boxMax) const {
  NodeBox node;
  glm::vec3 nodeMin = -m_geometry.dimensions * 0.5f;
  glm::vec3 nodeMax = m_geometry.dimensions * 0.5f;
  const int32_t k = m_geometry.treeK;
  while (node.level < m_geometry.pyramidHeight) {
    const glm::vec3 middle = (nodeMin + nodeMax) * 0.5f;
    bool found = false;
    // The lowest fitting child wins. If the box straddles a middle plane that the tree splits, no
    // child fits and the descent stops at the current node; a box reaching outside the volume
    // stays at the root.
    for (int32_t j = 0; j < k && !found; ++j) {
      glm::vec3 childMin = nodeMin, childMax = nodeMax;
      for (int a = 0; a < 3; ++a) {
        if (a == 2 && !SplitsZ()) continue;
        const bool upper = (j >> a) & 1;
        (upper ? childMin : childMax)[a] = middle[a];
      }
      if (!NodeHoldsBox(childMin, childMax, boxMin, boxMax)) continue;
      // For K = 8, child 3 of the root is node 4, and child 0 of node 4 is node 33.
      node.id = node.id * k + j + 1;
      ++node.level;
      nodeMin = childMin;
      nodeMax = childMax;
      found = true;
    }
    if (!found) break;
  }
  const glm::vec3 factor = LevelFactor(node.level);
  node.min = (boxMin - nodeMin) / factor;
  node.max = (boxMax - nodeMin) / factor;
  return node;
}

void AutoCountTiling::MoveBoxToParent(NodeBox& box) const {
  const int64_t k = m_geometry.treeK;
  const int64_t j = (box.id - 1) % k;
  // Dimensions divided by this give a node's extent in its own units, which is the same at every
  // level. With dimension 1024 and height 3 it is 128, so 10 to 20 in an upper child becomes 69 to
  // 74 in the parent.
  const float leaves = std::pow(2.0f, static_cast<float>(m_geometry.pyramidHeight));
  glm::vec3 offset(0.0f);
  glm::vec3 shrink(0.5f, 0.5f, SplitsZ() ? 0.5f : 1.0f);
  for (int a = 0; a < 3; ++a) {
    if (a == 2 && !SplitsZ()) continue;
    offset[a] = static_cast<float>((j >> a) & 1) * m_geometry.dimensions[a] / leaves;
  }
  box.min = (box.min + offset) * shrink;
  box.max = (box.max + offset) * shrink;
  box.id = (box.id - 1) / k;
  --box.level;
}

glm::vec3 AutoCountTiling::LevelFactor(int32_t level) const {
  // At height 3, level 1 gives a factor of 4 in x and y; z gets 4 for K = 8 and stays 1 for K = 4.
  const float steps = static_cast<float>(m_geometry.pyramidHeight - level);
  const float xy = std::pow(2.0f, steps);
  return glm::vec3(xy, xy, std::pow(SplitsZ() ? 2.0f : 1.0f, steps));
}

AutoCountTiling::TextureRegion AutoCountTiling::RegionInNode(const NodeBox& box) const {
  TextureRegion region;
  glm::ivec3 high(0);
  for (int a = 0; a < 3; ++a) {
    // Bounds of 10.4 and 20.5 voxels round to 10 and 21; the size of 11 is then padded to 12, at
    // the upper end only.
    region.origin[a] = static_cast<int>(std::round(box.min[a] / m_geometry.voxelSize[a]));
    high[a] = static_cast<int>(std::round(box.max[a] / m_geometry.voxelSize[a]));
  }
  // The compute passes work in groups of 4 voxels per axis.
  region.size = (high - region.origin + 3) & ~3;
  region.scale = LevelFactor(box.level);
  return region;
}

glm::vec3 AutoCountTiling::RegionCentre(const Tile& tile, const NodeBox& box, const TextureRegion& region) const {
  const glm::vec3 factor = LevelFactor(box.level);
  // Recovers the node's corner by going back from the tile's corner, so box must be this tile's
  // own box at the level the region was made for.
  const glm::vec3 nodeMin = tile.worldMin - box.min * factor;
  const glm::vec3 textureVoxel = m_geometry.voxelSize * factor;
  return nodeMin + (glm::vec3(region.origin) + glm::vec3(region.size) * 0.5f) * textureVoxel;
}
