#pragma once
// Frustum: the six planes of a view-projection and the eight corners they
// meet in, for culling boxes before anything is drawn.
//
// Planes are (a, b, c, d) with (a, b, c) of unit length; a point x is
// inside plane i when a·x + b·y + c·z + d >= 0. Their order: right, left,
// bottom, top, far, near. Corners: the far face left-bottom, right-bottom,
// right-top, left-top, then the near face in the same order.
//
// Thread: any (plain values).
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

struct Frustum {
  std::array<glm::vec4, 6> planes{};
  std::array<glm::vec3, 8> corners{};

  // False only when the box is certainly outside: all its corners behind
  // one plane, or all frustum corners beyond the box on one axis. A box
  // near the frustum's edges may be accepted although it is not seen.
  bool IntersectsBox(const glm::vec3& min, const glm::vec3& max) const;
};

// The frustum of `viewProjection` (column-major, clip = M × point).
Frustum BuildFrustum(glm::mat4 viewProjection);

// The common point of three planes, (0, 0, 0) when their normals are
// linearly dependent.
glm::vec3 IntersectPlanes(const glm::vec4& p, const glm::vec4& q, const glm::vec4& r);
