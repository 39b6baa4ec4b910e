/*
 * Triangulates by ear clipping on a 2D projection of the corners. Triangulate keeps a ring of the
 * corner numbers not yet cut off, IsEar tests ring positions against the projected points, and
 * each ear found is emitted and erased until three corners remain or none qualifies. AppendFan
 * closes whatever ring is left, so n corners (three or more) give n - 2 triangles.
 */
#include "foundation/meshset/polygontriangulator.h"

#include <cmath>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

namespace {

// The polygon's corners on the plane of its largest normal component, and
// the sign that makes its winding counter-clockwise there.
struct ProjectedPolygon {
  std::vector<glm::dvec2> points;
  double orientation = 1.0;
};

ProjectedPolygon ProjectPolygon(const std::vector<glm::dvec3>& corners) {
  glm::dvec3 normal(0.0);
  for (size_t i = 0; i < corners.size(); ++i) {
    const glm::dvec3& a = corners[i];
    const glm::dvec3& b = corners[(i + 1) % corners.size()];
    normal += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
  }
  const glm::dvec3 size = glm::abs(normal);
  // Ties go to the lower axis. The kept axes follow the dropped one cyclically (dropping y keeps z
  // as u and x as v), so a positive normal component means counter-clockwise in (u, v).
  const int drop = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
  const int u = (drop + 1) % 3;
  const int v = (drop + 2) % 3;
  ProjectedPolygon out;
  out.orientation = normal[drop] < 0.0 ? -1.0 : 1.0;
  out.points.reserve(corners.size());
  for (const glm::dvec3& c : corners) out.points.emplace_back(c[u], c[v]);
  return out;
}

// Twice the signed area of a, b, c, positive when counter-clockwise: 1 for (0,0), (1,0), (0,1).
double Cross(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Points on an edge count as inside, so a corner touching the triangle blocks the ear.
bool InsideTriangle(const glm::dvec2& p, const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c,
                    double orientation) {
  return orientation * Cross(a, b, p) >= 0.0 && orientation * Cross(b, c, p) >= 0.0 &&
         orientation * Cross(c, a, p) >= 0.0;
}

// Whether the corner at ring position i cuts off an ear: convex, and no
// other remaining corner (other than its neighbours' own places) lies in
// its triangle.
bool IsEar(const ProjectedPolygon& polygon, const std::vector<uint32_t>& ring, size_t i) {
  const size_t n = ring.size();
  const glm::dvec2& a = polygon.points[ring[(i + n - 1) % n]];
  const glm::dvec2& b = polygon.points[ring[i]];
  const glm::dvec2& c = polygon.points[ring[(i + 1) % n]];
  if (polygon.orientation * Cross(a, b, c) <= 0.0) return false;
  for (size_t k = 0; k < n; ++k) {
    if (k == i || k == (i + 1) % n || k == (i + n - 1) % n) continue;
    const glm::dvec2& p = polygon.points[ring[k]];
    // A corner repeating one of the triangle's places lies on its border and would otherwise block
    // the ear.
    if (p == a || p == b || p == c) continue;
    if (InsideTriangle(p, a, b, c, polygon.orientation)) return false;
  }
  return true;
}

void AppendFan(const std::vector<uint32_t>& ring, std::vector<uint32_t>& out) {
  for (size_t i = 1; i + 1 < ring.size(); ++i) out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
}

}  // namespace

std::vector<uint32_t> PolygonTriangulator::Triangulate(const std::vector<glm::dvec3>& corners) {
  std::vector<uint32_t> out;
  if (corners.size() < 3) return out;
  std::vector<uint32_t> ring(corners.size());
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = uint32_t(i);
  if (corners.size() == 3 || corners.size() > kMaxEarCorners) {
    AppendFan(ring, out);
    return out;
  }
  const ProjectedPolygon polygon = ProjectPolygon(corners);
  out.reserve(3 * (corners.size() - 2));
  while (ring.size() > 3) {
    size_t ear = 0;
    while (ear < ring.size() && !IsEar(polygon, ring, ear)) ++ear;
    if (ear == ring.size()) break;
    const size_t n = ring.size();
    // Previous, ear, next is ring order, which keeps the polygon's winding.
    out.insert(out.end(), {ring[(ear + n - 1) % n], ring[ear], ring[(ear + 1) % n]});
    ring.erase(ring.begin() + std::ptrdiff_t(ear));
  }
  AppendFan(ring, out);
  return out;
}
