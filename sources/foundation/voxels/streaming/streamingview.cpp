/*
 * Answers from one fixed snapshot whether a box is to be split into its children and whether a
 * queued request still matters. ShouldRefine combines the frustum, resolution, cut plane and ROI
 * tests, and IsRequestWanted applies it to the parent box.
 */
#include "foundation/voxels/streaming/streamingview.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

bool StreamingView::IsBoxCulledByPlane(const OctreeBox& box, const glm::vec4& plane) {
  float largest = -INFINITY;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                           (i & 4) ? box.max.z : box.min.z);
    largest = std::max(largest, glm::dot(glm::vec3(plane), corner) + plane.w);
  }
  return largest < 0.0f;
}

bool StreamingView::IsCulled(const OctreeBox& box) const {
  for (const glm::vec4& plane : m_state.cutPlanes) {
    // An empty slot ends the list: planes after it are not in use.
    if (plane == glm::vec4(0.0f)) return false;
    // One plane must cull the whole box; a box cut away only by several planes together is kept.
    if (IsBoxCulledByPlane(box, plane)) return true;
  }
  return false;
}

bool StreamingView::IntersectsRoi(const OctreeBox& box) const {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(box.min[axis] < m_state.roi.max[axis] && box.max[axis] > m_state.roi.min[axis])) {
      return false;
    }
  }
  return true;
}

float StreamingView::VoxelsPerRadian(const OctreeBox& box) const {
  const glm::vec3 extent = box.Extent();
  const glm::vec3 outside = glm::abs(m_state.headModel - box.Centre()) - extent * 0.5f;
  const float inner = std::max(outside.x, std::max(outside.y, outside.z));
  // Signed distance to the box surface. For a box of extent 2 at the origin, a head at x = 3 gives
  // 2 and a head at the centre gives -1.
  const float distance = glm::length(glm::max(outside, glm::vec3(0.0f))) + std::min(inner, 0.0f);
  // Written as a negation so that a NaN distance also returns 0.
  if (!(distance >= 0.0f)) return 0.0f;
  float perAxis[3];
  for (int axis = 0; axis < 3; ++axis) {
    // Grows with distance: 32 voxels over an extent equal to the distance give 32 / atan(1), about
    // 41 per radian.
    perAxis[axis] = static_cast<float>(m_state.blockSize[axis]) / std::atan(extent[axis] / distance);
  }
  std::sort(perAxis, perAxis + 3);
  return perAxis[1];
}

bool StreamingView::ShouldRefine(const OctreeBox& box) const {
  if (m_state.resolutionMode != 0) {
    if (IsCulled(box)) return false;
    return !m_state.roiActive || IntersectsRoi(box);
  }
  return m_state.frustum.Intersects(box) &&
         VoxelsPerRadian(box) <= m_state.blockStop * m_state.pixelsPerRadian && !IsCulled(box);
}

bool StreamingView::IsRequestWanted(int64_t node, const OctreeBox& parent) const {
  if (!ShouldRefine(parent)) return false;
  if (!m_state.forceHighRes) return true;
  return m_state.firstDrawn >= 0 && (m_state.firstDrawn == node || m_state.firstDrawnValid);
}
