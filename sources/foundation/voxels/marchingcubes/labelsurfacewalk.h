#pragma once
// LabelSurfaceWalk: the surfaces of several labels gathered in one walk over
// a raster of 16-bit labels (MarchingCubes::ExtractSurfacePerLabel). The
// walk hands it each cube whose corners do not all hold one value; it
// polygonises the cube for every label whose corner test the cube
// separates, into that label's own vertex map and triangle list. Each label
// thus receives its cubes in walk order and ends with the vertices and
// triangles a walk of its own would give.
//
// Corner tests: with labels as bits a corner is inside for label L when it
// has every bit of the low 16 bits of 1 << ((L - 1) mod 32); otherwise when
// it equals L. A label listed twice is walked once and appended twice.
//
// Thread: one walk belongs to the one worker extracting its raster.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/marchingcubes/edgevertexmap.h"
#include "foundation/voxels/marchingcubes/rasterresultstore.h"

class LabelSurfaceWalk {
 public:
  LabelSurfaceWalk(const std::vector<uint16_t>& labels, bool labelsAsBits);

  // The cube at global voxel `origin` with the labels of its eight corners
  // (in MarchingCubes corner order).
  void Polygonise(const uint16_t corners[8], const glm::ivec3& origin, const glm::ivec3& levelSize,
                  const glm::ivec3& regionEnd);
  // Appends each listed label's non-empty surface (sealed) to its slot, in
  // list order; the walk's surfaces are moved out, so it is called once.
  void AppendTo(RasterResultStore& store);

 private:
  struct Surface {
    EdgeVertexMap vertices;
    EdgeTriangleList triangles;
  };
  // Polygonises the cube for the surface at `position` of the list.
  void PolygoniseFor(size_t position, int cubeIndex, const glm::ivec3& origin, const glm::ivec3& levelSize,
                     const glm::ivec3& regionEnd);
  static int CubeIndexOfValue(const uint16_t corners[8], uint16_t value);
  static int CubeIndexOfBits(const uint16_t corners[8], uint16_t target);

  std::vector<uint16_t> m_labels;
  bool m_labelsAsBits;
  // Per label value, the first position it has in the list, or -1.
  std::vector<int32_t> m_firstPosition;
  // Per label value, the last position it has in the list, or -1.
  std::vector<int32_t> m_lastPosition;
  // Per position of the list: the bits its corner test asks for.
  std::vector<uint16_t> m_targets;
  // Per position; only a label's first position is filled.
  std::vector<Surface> m_surfaces;
};
