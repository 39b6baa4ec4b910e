/*
 * Tests boxes against a frustum in both directions: box corners against the frustum's planes, then
 * frustum corners against the box's faces. The test is conservative, so a box that just misses the
 * frustum may still be reported as meeting it.
 */
#include "foundation/voxels/streaming/viewfrustum.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace {

std::array<glm::vec3, 8> BoxCorners(const OctreeBox& box) {
  std::array<glm::vec3, 8> corners{};
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the side per axis: i = 5 takes max x, min y and max z.
    corners[i] = glm::vec3((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                           (i & 4) ? box.max.z : box.min.z);
  }
  return corners;
}

bool AllOutside(const glm::vec4& plane, const std::array<glm::vec3, 8>& corners) {
  for (const glm::vec3& corner : corners) {
    if (glm::dot(glm::vec3(plane), corner) + plane.w >= 0.0f) return false;
  }
  return true;
}

}  // namespace

ViewFrustum::ViewFrustum() = default;

ViewFrustum ViewFrustum::FromMatrix(const glm::mat4& clipFromModel) {
  ViewFrustum frustum;
  frustum.m_bounded = true;
  const glm::mat4 rows = glm::transpose(clipFromModel);
  for (int axis = 0; axis < 3; ++axis) {
    // Inside the clip cube -w <= x <= w holds, so w + x >= 0 and w - x >= 0 are the two planes of
    // an axis.
    frustum.m_planes[2 * axis] = rows[3] + rows[axis];
    frustum.m_planes[2 * axis + 1] = rows[3] - rows[axis];
  }
  const glm::mat4 modelFromClip = glm::inverse(clipFromModel);
  const std::array<glm::vec3, 8> cube = BoxCorners(OctreeBox{glm::vec3(-1.0f), glm::vec3(1.0f)});
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 corner = modelFromClip * glm::vec4(cube[i], 1.0f);
    // Undoes the perspective; the matrix must be invertible.
    frustum.m_corners[i] = glm::vec3(corner) / corner.w;
  }
  return frustum;
}

bool ViewFrustum::Intersects(const OctreeBox& box) const {
  if (!m_bounded) return true;
  const std::array<glm::vec3, 8> corners = BoxCorners(box);
  for (const glm::vec4& plane : m_planes) {
    if (AllOutside(plane, corners)) return false;
  }
  // Catches large boxes near a frustum edge that straddle several planes yet lie wholly beside the
  // frustum.
  for (int axis = 0; axis < 3; ++axis) {
    int below = 0;
    int above = 0;
    for (const glm::vec3& corner : m_corners) {
      below += corner[axis] < box.min[axis];
      above += corner[axis] > box.max[axis];
    }
    if (below == 8 || above == 8) return false;
  }
  return true;
}
