/*
 * Pure functions on arrow and box records: building them, scaling their points, testing a point
 * against them and comparing them. The hit test divides by the arrow's stored length, so whoever
 * changes an arrow's points must also refresh that length.
 */
#include "foundation/decorations/decorationgeometry.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace {

const glm::ivec4 kDecorationSelectedColor(255, 255, 255, 255);
constexpr float kArrowTipRadius = 0.001f;

glm::vec4 ScaledDecorationPoint(const glm::vec4& point, const glm::vec3& factor) {
  return glm::vec4(glm::vec3(point) * factor, 1.0f);
}

// The received list replaces the own one when the lengths differ or the
// last elements differ under `same`.
template <typename T, typename Same>
bool DiffersAtTheEnd(const std::vector<T>& own, const std::vector<T>& received, Same same) {
  // From here on the sizes match, so one emptiness test covers both back() calls. Two empty lists
  // count as equal.
  if (own.size() != received.size()) return true;
  return !own.empty() && !same(own.back(), received.back());
}

}  // namespace

StateRecords::Arrow DecorationGeometry::MakeArrow(const glm::vec4& a, const glm::vec4& b, float radius,
                                                  const glm::ivec4& color, int32_t id) {
  StateRecords::Arrow arrow;
  arrow.a = a;
  arrow.b = b;
  arrow.threshold_along = glm::vec2(0.0f, 1.0f);
  arrow.color = color;
  arrow.alternativeColor = kDecorationSelectedColor;
  // Computed after both points are set, because ArrowTouches relies on this field instead of
  // measuring again.
  arrow.length = ArrowLength(arrow);
  arrow.aRadius = kArrowTipRadius;
  arrow.bRadius = radius;
  arrow.id = id;
  return arrow;
}

StateRecords::Box DecorationGeometry::MakeBox(const glm::vec4& corner1, const glm::vec4& corner2, float edgeRadius,
                                              const glm::ivec4& color, int32_t id) {
  StateRecords::Box box;
  // Sorted per component: corners (1, 5, 0) and (3, 2, 4) give min (1, 2, 0) and max (3, 5, 4).
  // BoxContains needs min <= max on every axis, or it would reject every point.
  box.min = glm::vec4(glm::min(glm::vec3(corner1), glm::vec3(corner2)), 1.0f);
  box.max = glm::vec4(glm::max(glm::vec3(corner1), glm::vec3(corner2)), 1.0f);
  box.color = color;
  box.alternativeColor = kDecorationSelectedColor;
  box.edgeRadius = edgeRadius;
  box.id = id;
  return box;
}

float DecorationGeometry::ArrowLength(const StateRecords::Arrow& arrow) {
  return glm::distance(glm::vec3(arrow.a), glm::vec3(arrow.b));
}

// A factor that differs per axis changes the length depending on the arrow's direction, so no
// single multiplier could correct it. A caller that needs the new length calls ArrowLength on the
// result.
StateRecords::Arrow DecorationGeometry::ScaledArrow(const StateRecords::Arrow& arrow, const glm::vec3& factor) {
  StateRecords::Arrow scaled = arrow;
  scaled.a = ScaledDecorationPoint(arrow.a, factor);
  scaled.b = ScaledDecorationPoint(arrow.b, factor);
  return scaled;
}

StateRecords::Box DecorationGeometry::ScaledBox(const StateRecords::Box& box, const glm::vec3& factor) {
  StateRecords::Box scaled = box;
  scaled.min = ScaledDecorationPoint(box.min, factor);
  scaled.max = ScaledDecorationPoint(box.max, factor);
  return scaled;
}

bool DecorationGeometry::ArrowTouches(const StateRecords::Arrow& arrow, const glm::vec3& point) {
  const glm::vec3 a(arrow.a);
  const glm::vec3 b(arrow.b);
  const float lengthSquared = arrow.length * arrow.length;
  // Written as a negated comparison so that a NaN length is rejected too; it would slip past a "<=
  // 0" test.
  if (!(lengthSquared > 0.0f)) return false;
  // With a = (0, 0, 0), b = (10, 0, 0) and point (4, 1, 0), the dot product is 40 and t = 40 / 100
  // = 0.4.
  const float t = glm::dot(a - b, a - point) / lengthSquared;
  if (t < arrow.threshold_along[0] || t > arrow.threshold_along[1]) return false;
  // The cross product's length is the arrow's length times the distance from its line. In the same
  // example it is 10, so the distance is 10 / 10 = 1.
  const float distance = glm::length(glm::cross(b - a, point - a)) / arrow.length;
  return distance <= arrow.bRadius;
}

bool DecorationGeometry::BoxContains(const StateRecords::Box& box, const glm::vec3& point) {
  return glm::all(glm::lessThanEqual(glm::vec3(box.min), point)) &&
         glm::all(glm::lessThanEqual(point, glm::vec3(box.max)));
}

bool DecorationGeometry::Same(const StateRecords::Arrow& x, const StateRecords::Arrow& y) {
  return x.a == y.a && x.b == y.b && x.color == y.color;
}

bool DecorationGeometry::Same(const StateRecords::Box& x, const StateRecords::Box& y) {
  return x.min == y.min && x.max == y.max && x.color == y.color;
}

bool DecorationGeometry::ShouldTakeOver(const std::vector<StateRecords::Arrow>& own,
                                        const std::vector<StateRecords::Arrow>& received) {
  return DiffersAtTheEnd(own, received, [](const StateRecords::Arrow& x, const StateRecords::Arrow& y) {
    return Same(x, y);
  });
}

bool DecorationGeometry::ShouldTakeOver(const std::vector<StateRecords::Box>& own,
                                        const std::vector<StateRecords::Box>& received) {
  return DiffersAtTheEnd(own, received, [](const StateRecords::Box& x, const StateRecords::Box& y) {
    return Same(x, y);
  });
}
