#pragma once
// PolygonTriangulator: one planar polygon of a mesh file (its corners in
// order, convex or not) as triangles whose area is the polygon's. Corners
// are projected onto the plane of the polygon's Newell normal and ears are
// cut off one at a time; each triangle keeps the polygon's winding. A
// polygon with more than kMaxEarCorners corners, or one where no ear is left
// (self-crossing, or all corners on one line), takes a fan for the rest, as
// the exact walk would cost a quadratic time per corner there.
//
// Threads: any; no state.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

class PolygonTriangulator {
 public:
  static constexpr size_t kMaxEarCorners = 1024;

  // Triangles as corner numbers (0 to corners - 1), three per triangle;
  // empty for fewer than three corners.
  static std::vector<uint32_t> Triangulate(const std::vector<glm::dvec3>& corners);
};
