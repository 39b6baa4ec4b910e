#pragma once
// AutoCountTiling: the geometry of an automatic count over a voxel project,
// free of GL and of the project itself: how the counting region splits into
// tiles, which octree node holds a tile, how a tile's box moves to coarser
// nodes, and which voxels of a node's texture the tile covers.
//
// Spaces: "world" is the project's space centred on the origin, in the
// units of the voxel size (the ROI box's space); the region spans
// [-dimensions / 2, +dimensions / 2]. A node box is relative to its node's
// minimum corner, in world units divided by the node level's factor f(L)
// (full-resolution voxels per node voxel), so dividing it by the voxel
// size gives voxels of the node's texture.
//
// Tree: node 0 is the root at level 0; the children of node n are
// n K + 1 ... n K + K; child j takes the upper half along x for bit 0 of j,
// along y for bit 1 and, for K = 8, along z for bit 2 (K = 4 never splits
// z). Level H (the pyramid height) is full resolution.
//
// A plain value; any thread.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

class AutoCountTiling {
 public:
  // Tiles stay within this many full-resolution voxels per axis.
  static constexpr int kMaxTileSide = 256;

  struct Geometry {
    glm::ivec3 blockSize{128};  // voxels of one octree block per axis
    glm::vec3 dimensions{0.0f};  // the project's extent, world units
    glm::vec3 voxelSize{1.0f};  // world units of one full-resolution voxel
    int32_t pyramidHeight = 0;
    int32_t treeK = 8;
  };
  // Full-resolution voxels [start, end) per axis, and the same box in world
  // coordinates.
  struct Tile {
    glm::ivec3 start{0};
    glm::ivec3 end{0};
    glm::vec3 worldMin{0.0f};
    glm::vec3 worldMax{0.0f};
    glm::vec3 Centre() const { return (worldMin + worldMax) * 0.5f; }
  };
  // A box inside node `id` of `level`, in node units (see above).
  struct NodeBox {
    int64_t id = 0;
    int32_t level = 0;
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
  };
  // The voxels of a node's texture a tile reads: the first voxel and the
  // size (a multiple of 4 per axis), and the node's full-resolution voxels
  // per texture voxel.
  struct TextureRegion {
    glm::ivec3 origin{0};
    glm::ivec3 size{0};
    glm::vec3 scale{1.0f};
  };

  explicit AutoCountTiling(const Geometry& geometry) : m_geometry(geometry) {}

  // The box a count covers: [regionMin, regionMax], or the whole volume
  // when all six coordinates are 0 (no ROI set). Written into the two.
  void ChooseRegion(glm::vec3& regionMin, glm::vec3& regionMax) const;

  // The tiles over the world box [regionMin, regionMax], x outermost and z
  // innermost. A tile never crosses a block boundary and spans at most
  // kMaxTileSide voxels per axis; none when the box is thinner than one
  // voxel on an axis, or when the geometry is not one of a readable project
  // (no blocks, no voxel size, a tree that is neither K = 4 nor K = 8).
  std::vector<Tile> SplitIntoTiles(const glm::vec3& regionMin, const glm::vec3& regionMax) const;
  // The tile ends along one axis for a region of `extent` voxels from
  // `origin`, blocks of `blockSide` voxels and tiles of at most `step`.
  static std::vector<int> AxisTileEnds(int origin, int extent, int step, int blockSide);

  // The finest node whose extent holds the world box (bounds inclusive).
  NodeBox FindNodeForBox(const glm::vec3& boxMin, const glm::vec3& boxMax) const;
  // The same box in the parent of box.id, one level up. Not for the root.
  void MoveBoxToParent(NodeBox& box) const;
  // Full-resolution voxels per voxel of a node of `level`.
  glm::vec3 LevelFactor(int32_t level) const;
  // The texture voxels of `box` (halves round away from zero), padded up
  // to multiples of 4.
  TextureRegion RegionInNode(const NodeBox& box) const;
  // The world centre of the voxels `region` reads for `tile` through `box`
  // (the tile's box in its node): the padding and the rounding of the
  // region's first voxel included, so that a voxel of the region's raster
  // maps to where it lies in the volume.
  glm::vec3 RegionCentre(const Tile& tile, const NodeBox& box, const TextureRegion& region) const;

  const Geometry& GetGeometry() const { return m_geometry; }

 private:
  bool HasUsableGeometry() const;
  bool SplitsZ() const { return m_geometry.treeK == 8; }

  Geometry m_geometry;
};
