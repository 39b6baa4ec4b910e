/*
 * Fills an outline's corners together with their bounding box, and merges the boxes of many
 * outlines into one. Bounds are stored as (low x, low y, high x, high y).
 */
#include "foundation/voxels/rendering/viewoutline.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

ViewOutline ViewOutline::FromCorners(const glm::vec2* corners, size_t count) {
  ViewOutline outline;
  // Corners beyond the array's capacity are dropped and do not widen the bounds.
  outline.count = std::min(count, kMaxCorners);
  if (outline.count == 0) return outline;
  glm::vec2 low = corners[0];
  glm::vec2 high = corners[0];
  for (size_t i = 0; i < outline.count; ++i) {
    outline.corners[i] = corners[i];
    low = glm::min(low, corners[i]);
    high = glm::max(high, corners[i]);
  }
  outline.bounds = glm::vec4(low, high);
  return outline;
}

glm::vec4 UnionOfBounds(const std::vector<ViewOutline>& outlines) {
  glm::vec2 low(INFINITY);
  glm::vec2 high(-INFINITY);
  for (const ViewOutline& outline : outlines) {
    if (!outline.Covers()) continue;
    low = glm::min(low, glm::vec2(outline.bounds.x, outline.bounds.y));
    high = glm::max(high, glm::vec2(outline.bounds.z, outline.bounds.w));
  }
  // If nothing covers the view, low stays at infinity and the result is an inverted box, low 1 and
  // high -1, which callers can recognise as empty.
  return low.x < high.x && low.y < high.y ? glm::vec4(low, high) : glm::vec4(1.0f, 1.0f, -1.0f, -1.0f);
}
