#pragma once
// ViewFrustum: the six planes and eight corners of the volume a matrix maps
// onto the clip cube (for projection x view x model: the view frustum in
// model space). Planes are (a, b, c, d) with a·x + b·y + c·z + d >= 0 on the
// inner side. A plain value; any thread.
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/streaming/octreebox.h"

class ViewFrustum {
 public:
  // A frustum that meets every box (the identity clip cube is not that;
  // this one has no planes to fail).
  ViewFrustum();
  static ViewFrustum FromMatrix(const glm::mat4& clipFromModel);

  // False when all eight corners of the box lie outside one plane, or all
  // eight corners of the frustum lie on one side of the box along one axis;
  // true otherwise.
  bool Intersects(const OctreeBox& box) const;

 private:
  bool m_bounded = false;
  std::array<glm::vec4, 6> m_planes{};
  std::array<glm::vec3, 8> m_corners{};
};
