#pragma once
// MarchingCubes: mask-to-mesh extraction, raster by raster. The mesh manager
// divides the level into the nodes of a linear octree (the root is node 0,
// the children of n are 8n + 1 + octant, octant bit 0 = upper x, bit 1 =
// upper y, bit 2 = upper z), extends each node's raster by one voxel layer on
// its upper x, y and z sides from the forward neighbours (and by a zero layer
// on the sides that are the volume's low faces), and walks the cubes of the
// extraction region. Every cube edge of the level has one EdgeKey and
// one position whichever raster produced it, so the results of neighbouring
// rasters weld without cracks (MergeRasterResults).
//
// Positions are in voxel units of the level: voxel (i, j, k) has its centre
// at (i + 0.5, j + 0.5, k + 0.5).
//
// Thread: everything here is stateless. The extraction calls run on task
// workers, several rasters at once, each on its own raster; they share only
// the RasterResultStore, appended to under its mutex. ExtractSurfaces
// spreads a run's rasters over the process's task pool itself. The assembly calls
// run on one worker once every raster job has finished; the weld and the
// component search of a large mesh spread their steps over the workers of
// the process's task pool (AssemblyThreads), the calling thread included.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/marchingcubes/edgevertexmap.h"
#include "foundation/voxels/marchingcubes/extractedmesh.h"
#include "foundation/voxels/marchingcubes/nodebox.h"
#include "foundation/voxels/marchingcubes/rasterresultstore.h"
#include "foundation/voxels/raster/raster.h"

class VolumeTexture;
namespace NQ {
class Shader;
}

// Surface area of each cube case (256 entries, by cube index).
using CaseAreaTable = std::array<double, 256>;

// Cubes x0 <= x < x1, y0 <= y < y1, z0 <= z < z1 in raster voxel coordinates.
struct ExtractionRegion {
  int32_t x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
};

// One raster of a run's walks: the cubes of `region` of `raster` (the
// caller's, alive until the walks return), whose first voxel lies at
// `rasterOffset` in the level.
struct RasterWalk {
  const Raster* raster = nullptr;
  ExtractionRegion region;
  glm::ivec3 rasterOffset{0};
};

// A neighbour's layer of the extended raster: its size and where it goes.
struct NeighbourSlab {
  glm::ivec3 size{0};
  glm::ivec3 offset{0};
};

class MarchingCubes {
 public:
  // Node geometry. Forward directions: 0 +x, 1 +y, 2 +z, 3 +x+y, 4 +x+z,
  // 5 +y+z, 6 +x+y+z.
  // The box of child 0..7; any other index fails an assertion ("false") and
  // returns the box unchanged.
  static NodeBox GetChildNodeBox(const NodeBox& box, int child);
  // Boxes that only touch do not overlap.
  static bool BoxesOverlap(const NodeBox& a, const NodeBox& b);
  // The ROI normalised to the node (clamped to 0..1), and the six cut flags
  // (minimum x, y, z, then maximum x, y, z): with the setting "watertight" a
  // flag says that the ROI's face on that side lies within the node (bounds
  // inclusive); without it every flag is false.
  static NodeBox GetRoiInNode(const NodeBox& roi, const NodeBox& node, float nodeSize, bool cut[6]);
  // The node's forward neighbour, or -1 when there is none (node 0, a
  // direction outside 0..6, or a neighbour outside the volume).
  static int32_t GetNeighbourNode(int32_t node, int direction);
  // The slab of the neighbour in `direction` for a raster of `rasterSize`.
  static NeighbourSlab GetNeighbourSlab(const glm::ivec3& rasterSize, int direction);

  // The GPU preparation pass (render thread, GL context current): rewrites
  // the raster in place, either as bytes that are nonzero where a voxel is
  // inside (the raster's layout kept) or, with `splitById`, as one 16-bit
  // label per voxel. `range` is the extraction region (minimum x, y, z, then
  // maximum x, y, z, inclusive) with -1 on each side without a cut; voxels
  // beyond a cut read as outside so that surfaces close there. `roi` and
  // `node` are normalised to the volume; the caller moves the node's
  // maximum out by one voxel to cover the extra layer, and its minimum by
  // `blockStart` voxels, where the block's own voxels begin in the raster
  // (1 on the axes where a zero layer precedes a volume's low face, else 0).
  // Defined in the GPU layer (gpu/marchingcubesmaskpass.cpp).
  static void PrepareMaskShader(Raster& raster, NQ::Shader* program, VolumeTexture& mask, const int32_t range[6],
                                const NodeBox& roi, const NodeBox& node, const glm::ivec3& blockStart,
                                int32_t channel, int32_t bytesPerChannel, bool splitById, bool cullOnly,
                                bool useMask);

  // One surface: a corner is inside when its byte at `channelByteOffset` is
  // nonzero (the preparation pass's output). Appends a non-empty result to
  // slot 0. A region beyond [0, size - 1) is clamped with a warning.
  static void ExtractSurface(const Raster& raster, ExtractionRegion region, const glm::ivec3& rasterOffset,
                             const glm::ivec3& levelSize, RasterResultStore& store, int32_t channelByteOffset);
  // One surface per label over 16-bit voxels: with `labelsAsBits` a corner
  // is inside when it has every bit of 1 << ((L - 1) mod 32) (truncated to
  // 16 bits), otherwise when it equals L. Label L's result goes to slot L - 1.
  // A single label (without `labelsAsBits`) may also be walked over 8-bit
  // voxels.
  static void ExtractSurfacePerLabel(const Raster& raster, ExtractionRegion region,
                                     const std::vector<uint16_t>& labels, const glm::ivec3& rasterOffset,
                                     const glm::ivec3& levelSize, RasterResultStore& store, bool labelsAsBits);
  // Every raster of `walks`, each walked as ExtractSurface (or
  // ExtractSurfacePerLabel) walks it, on `threads` threads (0: one a core),
  // the calling one included. Each region is cut into slabs of cube layers
  // (WalkSlabs), each appended as a result of its own, so that the threads
  // share the walks to the end whichever rasters are dense. On several
  // threads the results are appended in no fixed order, on one in walk
  // order; the mesh welded from them is that of the uncut walks but for
  // the order of its triangles.
  static void ExtractSurfaces(const std::vector<RasterWalk>& walks, const glm::ivec3& levelSize,
                              RasterResultStore& store, int32_t channelByteOffset, size_t threads = 0);
  static void ExtractSurfacesPerLabel(const std::vector<RasterWalk>& walks, const std::vector<uint16_t>& labels,
                                      const glm::ivec3& levelSize, RasterResultStore& store, bool labelsAsBits,
                                      size_t threads = 0);
  // Inserts the vertices of the edges this cube owns (its lower edges, and
  // its upper ones on the region's last row, column or slice) and appends its
  // triangles. Origin and region end are global voxel coordinates.
  static void PolygoniseCube(EdgeVertexMap& vertices, EdgeTriangleList& triangles, int cubeIndex,
                             const glm::ivec3& cubeOrigin, const glm::ivec3& levelSize, const glm::ivec3& regionEnd);
  // (((gz + 1) * (H + 2) + gy + 1) * (W + 2) + gx + 1) * 3 + axis of the
  // edge's lower end (the grid has a layer around the level, for the zero
  // layer walked before a volume's low faces); all bits set for an edge
  // outside 0..11.
  static EdgeKey GetEdgeKey(const glm::ivec3& cubeOrigin, int edge, int32_t width, int32_t height);
  // The midpoint of the centres of the edge's corner voxels; the centre of
  // the origin voxel for an edge outside 0..11.
  static glm::vec3 GetEdgeMidpoint(const glm::ivec3& cubeOrigin, int edge);
  // Appends the result (sealed) to slot label - 1 under the store's mutex;
  // callers done with theirs move them in. Label 0 and labels beyond the
  // slot count have no slot: dropped with a warning.
  static void AppendRasterResult(RasterResultStore& store, EdgeVertexMap vertices, EdgeTriangleList triangles,
                                 uint16_t label);
  // The same with the triangles' places in the map (one entry triangle a
  // triangle, as the walk finds them), or an empty list.
  static void AppendRasterResult(RasterResultStore& store, EdgeVertexMap vertices, EdgeTriangleList triangles,
                                 EntryTriangleList entryTriangles, uint16_t label);
  // Area of each case's triangles with the cube scaled by `voxelSize`.
  static std::unique_ptr<CaseAreaTable> BuildCaseAreaTable(const glm::vec3& voxelSize);

  // Assembly. The welded mesh of slot label - 1, its vertices numbered in
  // ascending key order; with computeComponents the components are found
  // and those above the size threshold listed. A large mesh is welded and
  // searched on `threads` threads (0: one a core), with the same result
  // as on one.
  static std::shared_ptr<ExtractedMesh> MergeRasterResults(const RasterResultStore& store, int computeComponents,
                                                           uint16_t label, size_t threads = 0);
  // The same with every vertex's packed normal filled, byte for byte as
  // ComputePackedNormals fills it (whatever `threads`); on several threads
  // the normals are summed while the rasters' triangles are translated,
  // not in passes over the welded mesh.
  static std::shared_ptr<ExtractedMesh> MergeRasterResultsWithNormals(const RasterResultStore& store,
                                                                      int computeComponents, uint16_t label,
                                                                      size_t threads = 0);
  // The same, simplified to a third of its triangles before the components.
  static std::shared_ptr<ExtractedMesh> MergeAndSimplifyRasterResults(const RasterResultStore& store,
                                                                      int computeComponents, uint16_t label,
                                                                      size_t threads = 0);
  // One mesh per listed component, in list order; vertices in order of
  // first use, triangles in source order, bounds grown.
  static std::vector<std::shared_ptr<ExtractedMesh>> SplitComponents(const ExtractedMesh& mesh);
  // Umbrella smoothing: each pass moves every vertex to the mean of itself
  // and its neighbours, reading only the previous pass.
  static void SmoothMesh(ExtractedMesh& mesh, uint32_t iterations);
  // Per vertex, the sorted indices of the vertices sharing a triangle with it.
  static std::vector<std::vector<uint64_t>> BuildVertexNeighbours(const ExtractedMesh& mesh);
};
