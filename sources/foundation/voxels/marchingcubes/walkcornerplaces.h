#pragma once
// WalkCornerPlaces: the place in its raster's sealed vertex map of every
// corner of the triangles one walk emits, followed as the walk inserts the
// vertices, so that the weld takes each corner's place as it is instead of
// looking its key up in the map (its costliest step on a surface that
// crosses most cubes).
//
// A vertex is inserted by the cube that owns its edge, and a cube's
// triangles use edges of its own slice of grid points and of the next one,
// whose vertices the next slice of cubes inserts. So a corner is first
// kept as its edge's slot over those two point slices, and a slice of
// cubes' corners become insertion numbers once the walk has moved two
// slices of cubes on; the insertion numbers of a point slice's edges are
// kept in one of three tables taken in turn. Sealing the map turns the
// insertion numbers into places.
//
// Thread: one walk's, on the walk's thread; the tables are the thread's,
// kept from one walk to the next (unless they are very large).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/marchingcubes/edgevertexmap.h"
#include "foundation/voxels/marchingcubes/rasterresultstore.h"
#include "foundation/voxels/marchingcubes/threadscratch.h"
#include "misc/hugepages.h"

// A cube edge as the walk's tables see it: the offset of its lower end
// from the cube's origin and its axis (0 x, 1 y, 2 z).
struct CubeEdgeEnd {
  glm::ivec3 lowerEnd;
  int axis;
};
using CubeEdgeEnds = std::array<CubeEdgeEnd, 12>;

class WalkCornerPlaces {
 public:
  // Whether the walk of the cubes [x0, x1) x [y0, y1) x [z0, z1) (raster
  // voxel coordinates) has few enough edges a plane for the tables.
  static bool Fits(const glm::ivec3& regionStart, const glm::ivec3& regionEnd);
  // That walk (one that fits) of cubes whose edges are `edges`, inserting
  // into `vertices` and appending to `triangles` (as much room as theirs is
  // kept for the corners), cube by cube with z never going down.
  WalkCornerPlaces(const glm::ivec3& regionStart, const glm::ivec3& regionEnd, const CubeEdgeEnds& edges,
                   const EdgeVertexMap& vertices, const EdgeTriangleList& triangles);

  // Called for each cube (raster voxel coordinates) before its insertions.
  void EnterCube(const glm::ivec3& cube) {
    if (cube.z != m_cubeSlice) EnterSlice(cube.z);
    m_cubeSlot = Slot(cube);
  }
  // The walk is about to insert the vertex of the cube's `edge`.
  void Inserting(int edge) {
    (*m_tables)[m_planeStart[m_nextPlane[edge]] + m_cubeSlot + m_steps[edge]] =
        static_cast<uint32_t>(m_vertices.Entries().size());
  }
  // The walk appended a triangle of the cube's three `edges`.
  void Appended(const int edges[3]) {
    EntryTriangle& corners = m_corners->emplace_back();
    for (int c = 0; c < 3; ++c) {
      corners[c] = m_cubeSlot + m_cornerSteps[edges[c]];
    }
  }
  // Room for `triangles` triangles' corners in all, on huge pages
  // (::ReserveOnHugePages), for a walk that gives its triangles as much.
  void ReserveOnHugePages(size_t triangles) { ::ReserveOnHugePages(*m_corners, triangles); }
  // Once the walk is done: seals `vertices` and, with `keep`, returns
  // every triangle's places (empty without; the thread then keeps the list
  // for its next walk). Every
  // edge a walk's triangle uses has its vertex inserted by then; a corner
  // whose edge had none would read what its table slot held before (the
  // weld takes a place only when its entry holds the corner's key), and the
  // list is empty when that is no insertion of this walk.
  EntryTriangleList Finish(EdgeVertexMap& vertices, bool keep);

 private:
  // A corner kept as a slot of the plane after its cube's.
  static constexpr unsigned kNextPlaneBit = 31;
  static constexpr uint32_t kNextPlane = uint32_t{1} << kNextPlaneBit;
  // Slots a plane at most: three planes of them are 48 MiB.
  static constexpr int64_t kPlaneSlotsAtMost = int64_t{1} << 22;

  uint32_t Slot(const glm::ivec3& point) const {
    return static_cast<uint32_t>(((point.y - m_start.y) * m_pointsX + (point.x - m_start.x)) * 3);
  }
  void EnterSlice(int32_t z);
  // Turns the kept corners of every cube slice below `z` - 1 into
  // insertion numbers.
  void ResolveBelow(int32_t z);

  glm::ivec3 m_start;
  int64_t m_pointsX;
  size_t m_planeSlots;
  // Per cube edge: its slot's step from the cube's origin slot, and 1 when
  // it lies in the plane after the cube's.
  std::array<uint32_t, 12> m_steps;
  std::array<int32_t, 12> m_nextPlane;
  // Per cube edge, the step with kNextPlane set for an edge of the plane
  // after the cube's: a corner kept is the cube's slot plus it (a slot
  // stays below kNextPlane).
  std::array<uint32_t, 12> m_cornerSteps;
  const EdgeVertexMap& m_vertices;
  // Three planes of slots, plane p in table p mod 3: insertion numbers.
  KeptScratch<std::vector<uint32_t>, WalkCornerPlaces> m_tables;
  // The triangles' corners: slots, then insertion numbers. The thread's,
  // so that a walk whose places are not kept leaves the next one a list
  // already touched.
  KeptScratch<EntryTriangleList, WalkCornerPlaces> m_corners;
  // The cube slice and the slot of the last EnterCube's cube, and where
  // the tables of its plane and of the next one start.
  int32_t m_cubeSlice;
  uint32_t m_cubeSlot = 0;
  std::array<size_t, 2> m_planeStart{};
  // The cube slices not resolved yet, and where each begins in m_corners.
  struct PendingSlice {
    int32_t z;
    size_t first;
  };
  std::vector<PendingSlice> m_pending;
  bool m_complete = true;
};
