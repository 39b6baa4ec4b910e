#pragma once
// ViewOutline: a convex polygon on the view in normalised device
// coordinates, counter-clockwise, of at most kMaxCorners corners, held
// in place (no allocation): what a block covers on the view. Fewer than
// three corners cover nothing. Plain value; any thread.
#include <array>
#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

struct ViewOutline {
  static constexpr size_t kMaxCorners = 8;
  std::array<glm::vec2, kMaxCorners> corners{};
  size_t count = 0;
  // Least x, y and greatest x, y of the corners.
  glm::vec4 bounds{0.0f};

  // At most kMaxCorners of the corners are kept.
  static ViewOutline FromCorners(const glm::vec2* corners, size_t count);
  static ViewOutline FromCorners(const std::vector<glm::vec2>& corners) {
    return FromCorners(corners.data(), corners.size());
  }
  bool Covers() const { return count >= 3; }
};

// The least rect (x0, y0, x1, y1) holding the bounds of every outline that
// covers anything; empty (x0 >= x1) when none does.
glm::vec4 UnionOfBounds(const std::vector<ViewOutline>& outlines);
