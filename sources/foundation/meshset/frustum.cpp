/*
 * Derives six clip planes and eight corner points from a view-projection matrix and tests boxes
 * against them. BuildFrustum must fill and normalise the planes before it intersects them in
 * threes for the corners. IntersectsBox then uses the planes first and the corners second.
 */
#include "foundation/meshset/frustum.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace {

// glm indexes by column first, so a row takes one element from each of the four columns.
glm::vec4 MatrixRowForFrustum(const glm::mat4& m, int row) { return {m[0][row], m[1][row], m[2][row], m[3][row]}; }

// One Newton–Raphson step refines the reciprocal's estimate to float
// precision, so the planes agree with those of the volume renderer.
glm::vec4 NormaliseFrustumPlane(const glm::vec4& plane) {
  const float squared = glm::dot(glm::vec3(plane), glm::vec3(plane));
  float estimate = 1.0f / std::sqrt(squared);
  estimate = estimate * (1.5f - 0.5f * squared * estimate * estimate);
  return plane * estimate;
}

// Plane triples of the corners, in the documented order.
constexpr int kFrustumCornerPlanes[8][3] = {{1, 2, 4}, {0, 2, 4}, {0, 3, 4}, {1, 3, 4},
                                            {1, 2, 5}, {0, 2, 5}, {0, 3, 5}, {1, 3, 5}};

}  // namespace

Frustum BuildFrustum(glm::mat4 viewProjection) {
  const glm::vec4 r0 = MatrixRowForFrustum(viewProjection, 0);
  const glm::vec4 r1 = MatrixRowForFrustum(viewProjection, 1);
  const glm::vec4 r2 = MatrixRowForFrustum(viewProjection, 2);
  const glm::vec4 r3 = MatrixRowForFrustum(viewProjection, 3);
  Frustum frustum;
  // Each plane is one side of -w <= x, y, z <= w in clip space. With the identity matrix, r3 - r0
  // is (-1, 0, 0, 1), that is x <= 1.
  frustum.planes = {r3 - r0, r3 + r0, r3 + r1, r3 - r1, r3 - r2, r3 + r2};
  for (glm::vec4& plane : frustum.planes) plane = NormaliseFrustumPlane(plane);
  for (int i = 0; i < 8; ++i) {
    const int* triple = kFrustumCornerPlanes[i];
    frustum.corners[size_t(i)] =
        IntersectPlanes(frustum.planes[size_t(triple[0])], frustum.planes[size_t(triple[1])],
                        frustum.planes[size_t(triple[2])]);
  }
  return frustum;
}

glm::vec3 IntersectPlanes(const glm::vec4& p, const glm::vec4& q, const glm::vec4& r) {
  const glm::vec3 np(p), nq(q), nr(r);
  const glm::vec3 qr = glm::cross(nq, nr);
  const float det = glm::dot(np, qr);
  // Only an exact zero counts as dependent; nearly parallel planes give a far-off point.
  if (det == 0.0f) return glm::vec3(0.0f);
  return -(p.w * qr + q.w * glm::cross(nr, np) + r.w * glm::cross(np, nq)) / det;
}

bool Frustum::IntersectsBox(const glm::vec3& min, const glm::vec3& max) const {
  for (const glm::vec4& plane : planes) {
    int inside = 0;
    for (int corner = 0; corner < 8; ++corner) {
      // The bits of `corner` choose the side on each axis: 5 (binary 101) is max.x, min.y, max.z.
      const glm::vec3 point((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
      inside += glm::dot(glm::vec3(plane), point) + plane.w >= 0.0f ? 1 : 0;
    }
    if (inside == 0) return false;
  }
  // A large box can straddle the planes and still miss the frustum, so the test is repeated with
  // the roles exchanged. The comparisons are strict: a frustum that just touches the box is not
  // rejected.
  for (int axis = 0; axis < 3; ++axis) {
    int above = 0;
    int below = 0;
    for (const glm::vec3& corner : corners) {
      above += corner[axis] > max[axis] ? 1 : 0;
      below += corner[axis] < min[axis] ? 1 : 0;
    }
    if (above == 8 || below == 8) return false;
  }
  return true;
}
