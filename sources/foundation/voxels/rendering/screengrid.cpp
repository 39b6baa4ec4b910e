/*
 * Builds the vertex and index lists of a screen-covering lattice, and computes the outline a box
 * leaves on the view. Both lists number vertices row by row, so they must be built with the same
 * column and row counts. For an outline, the eight box corners are projected, checked against the
 * eye's plane and the view's borders, and only then reduced to their convex hull.
 */
#include "foundation/voxels/rendering/screengrid.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

std::vector<float> BuildScreenGridVertices(int columns, int rows, float warp) {
  std::vector<float> vertices;
  vertices.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows) * kScreenGridFloatsPerVertex);
  // There is one step fewer than there are vertices, hence the minimum of two per direction: a
  // single column would divide by zero.
  const float stepX = 1.0f / static_cast<float>(columns - 1);
  const float stepY = 1.0f / static_cast<float>(rows - 1);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      const float u = static_cast<float>(j) * stepX * 2.0f - 1.0f;
      const float v = static_cast<float>(i) * stepY * 2.0f - 1.0f;
      const float d = std::sqrt(u * u + v * v);
      // At d = 1 the factor is 1 for every warp. With warp 2, the vertex at u = 0.5, v = 0 has d =
      // 0.5 and k = 1 / (0.5 * 0.5 + 0.5) = 1.333, so x becomes 0.667.
      const float k = 1.0f / ((1.0f / warp) * (1.0f - d) + d);
      float x = u * k;
      float y = v * k;
      if (warp != 1.0f) {
        // Pushing the border beyond the screen keeps the warped edge from
        // leaving a seam of unrendered pixels.
        if (j == 0) x -= 2.0f * stepX;
        if (j == columns - 1) x += 2.0f * stepX;
        if (i == 0) y -= 2.0f * stepY;
        if (i == rows - 1) y += 2.0f * stepY;
      } else {
        // Rounding in the steps could leave the border slightly off the screen's edge, so it is
        // set exactly.
        if (j == 0) x = -1.0f;
        if (j == columns - 1) x = 1.0f;
        if (i == 0) y = -1.0f;
        if (i == rows - 1) y = 1.0f;
      }
      vertices.insert(vertices.end(), {x, y, u, v});
    }
  }
  return vertices;
}

std::vector<uint16_t> BuildScreenGridIndices(int columns, int rows) {
  std::vector<uint16_t> indices;
  indices.reserve(static_cast<size_t>(columns - 1) * static_cast<size_t>(rows - 1) * 6);
  for (int i = 0; i + 1 < rows; ++i) {
    for (int k = 0; k + 1 < columns; ++k) {
      // With 3 columns the first cell has b = 0 and gives the triangles (0, 1, 3) and (1, 4, 3).
      const int b = i * columns + k;
      for (int index : {b, b + 1, b + columns, b + 1, b + columns + 1, b + columns})
        indices.push_back(static_cast<uint16_t>(index));
    }
  }
  return indices;
}

namespace {

// Twice the signed area of the triangle: positive for a left turn at a, zero for collinear points,
// negative for a right turn.
float Cross(const glm::vec2& origin, const glm::vec2& a, const glm::vec2& b) {
  return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

// Andrew's monotone chain over a box's eight projected corners:
// counter-clockwise, without collinear points.
ViewOutline ConvexHull(std::array<glm::vec2, 8> points) {
  std::sort(points.begin(), points.end(),
            [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // The lower chain holds at most 8 points and the upper adds at most 7, so 16 places suffice.
  std::array<glm::vec2, 2 * 8> hull{};
  size_t size = 0;
  for (const glm::vec2& point : points) {
    while (size >= 2 && Cross(hull[size - 2], hull[size - 1], point) <= 0.0f) --size;
    hull[size++] = point;
  }
  // Keeps the upper chain from popping the lower chain's last point, the rightmost one, where both
  // chains meet.
  const size_t lower = size + 1;
  for (auto point = points.rbegin() + 1; point != points.rend(); ++point) {
    while (size >= lower && Cross(hull[size - 2], hull[size - 1], *point) <= 0.0f) --size;
    hull[size++] = *point;
  }
  // The upper chain ends on the starting point again, so that repeated last point is left out.
  return ViewOutline::FromCorners(hull.data(), size > 1 ? size - 1 : size);
}

}  // namespace

ViewOutline ProjectedBoxOutline(const glm::mat4& modelViewProjection, const glm::vec3& halfExtent) {
  // Below this w a corner is taken as lying on the eye's plane.
  constexpr float kMinimumW = 1e-6f;
  static const std::array<glm::vec2, 4> kWholeView = {
      glm::vec2(-1.0f, -1.0f), glm::vec2(1.0f, -1.0f), glm::vec2(1.0f, 1.0f), glm::vec2(-1.0f, 1.0f)};
  std::array<glm::vec2, 8> corners{};
  glm::vec2 low(INFINITY);
  glm::vec2 high(-INFINITY);
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of the index pick the signs: corner 5 is binary 101 and gives (1, -1, 1).
    const glm::vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
    const glm::vec4 clip = modelViewProjection * glm::vec4(sign * halfExtent, 1.0f);
    // Written as a negation so that a NaN w also takes this path instead of reaching the division.
    if (!(clip.w > kMinimumW)) return ViewOutline::FromCorners(kWholeView.data(), kWholeView.size());
    corners[static_cast<size_t>(corner)] = glm::vec2(clip) / clip.w;
    low = glm::min(low, corners[static_cast<size_t>(corner)]);
    high = glm::max(high, corners[static_cast<size_t>(corner)]);
  }
  // An outline that only touches the view's border counts as outside. The test uses the corners'
  // bounding box, so an outline passing near a view corner can be kept without covering a pixel.
  if (low.x >= 1.0f || low.y >= 1.0f || high.x <= -1.0f || high.y <= -1.0f) return ViewOutline();
  return ConvexHull(corners);
}
