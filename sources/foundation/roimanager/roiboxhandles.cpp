/*
 * Builds the corner and edge lists of a box, remembers which handle each hand holds, and turns a
 * hand position into a resized box or a move offset. Both drags look the grabbed handle up in the
 * lists, so Rebuild must have run for the current box first. The corner drag writes the box and
 * may pass the hand to another corner, while the edge drag leaves moving the box to its caller.
 */
#include "foundation/roimanager/roiboxhandles.h"

#include <cmath>

#include <glm/common.hpp>

namespace {

constexpr std::array<std::pair<int, int>, RoiBoxHandles::kEdgeCount> kRoiEdgeCorners = {{
    {0, 1}, {0, 2}, {0, 4}, {7, 6}, {7, 5}, {7, 3}, {6, 4}, {5, 4}, {2, 3}, {1, 3}, {1, 5}, {2, 6}}};
constexpr int kRoiCornerAxisBits[3] = {4, 2, 1};

// Index 5 is 4 + 1, so it takes the maximum x, the minimum y and the maximum z.
glm::vec3 RoiCorner(const glm::vec3& minimum, const glm::vec3& maximum, int index) {
  glm::vec3 corner;
  for (int axis = 0; axis < 3; ++axis) corner[axis] = (index & kRoiCornerAxisBits[axis]) != 0 ? maximum[axis] : minimum[axis];
  return corner;
}

// How far the box reaches above (up) and below (down, negative) an edge's
// handle on one axis.
std::pair<float, float> EdgeReach(float e0, float e1, float low, float extent) {
  // The comparison is exact, so the edge must come from the same box values as low. For an axis
  // from 2 to 6, an edge lying at 2 gives {4, 0}, one running from 2 to 6 gives {2, -2}, and one
  // lying at 6 gives {0, -4}.
  const int endsAtLow = (e0 == low ? 1 : 0) + (e1 == low ? 1 : 0);
  if (endsAtLow == 2) return {extent, 0.0f};
  if (endsAtLow == 1) return {std::fabs(e0 - e1) / 2.0f, -std::fabs(e0 - e1) / 2.0f};
  return {0.0f, -extent};
}

}  // namespace

// Leaves the highlights alone, so a hand keeps its handle from one rebuild to the next.
void RoiBoxHandles::Rebuild(const glm::vec3& minimum, const glm::vec3& maximum) {
  m_corners.clear();
  m_edges.clear();
  for (int index = 0; index < kCornerCount; ++index) m_corners.push_back(RoiCorner(minimum, maximum, index));
  for (const auto& [first, second] : kRoiEdgeCorners) m_edges.emplace_back(m_corners[first], m_corners[second]);
}

void RoiBoxHandles::Clear() {
  m_corners.clear();
  m_edges.clear();
  m_corner = {-1, -1};
  m_edge = {-1, -1};
}

void RoiBoxHandles::HighlightCorner(int index, bool hand) {
  if (index >= -1 && index < kCornerCount) m_corner[HandSlot(hand)] = index;
}

void RoiBoxHandles::HighlightEdge(int index, bool hand) {
  if (index >= -1 && index < kEdgeCount) m_edge[HandSlot(hand)] = index;
}

bool RoiBoxHandles::DragCorner(glm::vec3& point, bool hand, int frozenAxis, const RoiRecords::aabbf& bounds,
                               RoiRecords::aabbf& box) {
  point = glm::clamp(point, glm::min(bounds.minimum, bounds.maximum), glm::max(bounds.minimum, bounds.maximum));
  const int grabbed = m_corner[HandSlot(hand)];
  if (grabbed < 0 || grabbed >= static_cast<int>(m_corners.size())) return false;
  const glm::vec3 corner = m_corners[static_cast<size_t>(grabbed)];
  int index = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (axis == frozenAxis) continue;
    if (box.minimum[axis] != corner[axis]) {
      box.maximum[axis] = point[axis];
      if (box.minimum[axis] < point[axis]) index |= kRoiCornerAxisBits[axis];
    } else {
      box.minimum[axis] = point[axis];
      if (point[axis] > box.maximum[axis]) index |= kRoiCornerAxisBits[axis];
    }
  }
  // The hand has crossed an opposite face. With x from 0 to 10 and corner 7 dragged to x = -3, the
  // maximum became -3 and the x bit stayed clear: the hand now holds corner 3 and the box is
  // reordered to -3 to 0.
  if (index != grabbed) {
    m_corner[HandSlot(hand)] = index;
    const RoiRecords::aabbf moved = box;
    box.minimum = glm::min(moved.minimum, moved.maximum);
    box.maximum = glm::max(moved.minimum, moved.maximum);
  }
  return true;
}

bool RoiBoxHandles::EdgeOffset(glm::vec3& point, bool hand, const RoiRecords::aabbf& bounds,
                               const RoiRecords::aabbf& box, glm::vec3& offset) const {
  const int grabbed = m_edge[HandSlot(hand)];
  if (grabbed < 0 || grabbed >= static_cast<int>(m_edges.size())) return false;
  const Edge& edge = m_edges[static_cast<size_t>(grabbed)];
  for (int axis = 0; axis < 3; ++axis) {
    const float low = std::fmin(box.minimum[axis], box.maximum[axis]);
    const float extent = std::fabs(box.maximum[axis] - box.minimum[axis]);
    const auto [up, down] = EdgeReach(edge.first[axis], edge.second[axis], low, extent);
    const float smaller = std::fmin(bounds.minimum[axis], bounds.maximum[axis]);
    const float larger = std::fmax(bounds.minimum[axis], bounds.maximum[axis]);
    // With a bound of 20 and a reach of 4, a point at 18 is pulled back to 16. The lower bound is
    // applied second, so it wins when the box is larger than the bounds.
    if (larger < point[axis] + up) point[axis] = larger - up;
    if (smaller > point[axis] + down) point[axis] = smaller - down;
  }
  offset = point - (edge.first + edge.second) * 0.5f;
  return true;
}
