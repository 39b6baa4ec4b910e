/*
 * Intersects a ray with the tablet's screen rectangle and turns a position on that screen into a
 * whiteboard pixel. Intersect returns either the empty result of Miss or a hit whose normalised
 * position is in the form WhiteboardPixel takes. The functions keep no state between calls.
 */
#include "virtualdisplay/tabletscreen.h"

#include <glm/geometric.hpp>

namespace {

constexpr float kTabletWidth = 0.46f;
constexpr float kTabletDepth = 0.32f;
constexpr float kTabletBorderX = 0.0225f;
constexpr float kTabletBorderZ = 0.01f;
constexpr float kTabletParallelLimit = 0.00001f;
// The screen's hit area reaches half its border beyond the left edge.
constexpr float kTabletSideSlack = 0.01125f;
// The whiteboard's share of the screen's width, and the strip above it.
constexpr float kWhiteboardHalfWidth = 0.4725f;
constexpr float kWhiteboardTopStrip = 75.0f;

}  // namespace

namespace TabletScreen {

int CursorOf(bool rightHand) { return rightHand ? 0 : 1; }

MenuViewIntersection Miss() {
  MenuViewIntersection miss;
  miss.distance = 0.0f;
  return miss;
}

MenuViewIntersection Intersect(const glm::vec3& origin, const glm::vec3& direction, const glm::mat4& box,
                               float scale, bool rightHand) {
  const MenuViewIntersection miss = Miss();
  const glm::vec3 x = glm::normalize(glm::vec3(box * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f)));
  const glm::vec3 normal = glm::normalize(glm::vec3(box * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f)));
  const glm::vec3 z = glm::normalize(glm::vec3(box * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)));
  const glm::vec3 corner = glm::vec3(box[3]) + kTabletBorderX * scale * x + kTabletBorderZ * scale * z;
  const float denominator = glm::dot(direction, normal);
  // The denominator is positive only when the ray runs along the box's +y, so this one test drops
  // parallel rays and rays from the other side, and keeps the division below away from zero.
  if (denominator <= kTabletParallelLimit) return miss;
  const float t = glm::dot(corner - origin, normal) / denominator;
  if (t < 0.0f) return miss;
  const glm::vec3 onPlane = origin + t * direction - corner;
  const float u = glm::dot(onPlane, x);
  const float w = glm::dot(onPlane, z);
  const float width = scale * (kTabletWidth - 2.0f * kTabletBorderX);
  const float height = scale * (kTabletDepth - 2.0f * kTabletBorderZ);
  if (u <= -kTabletSideSlack || u >= kTabletSideSlack + width || w <= 0.0f || w >= height) return miss;
  MenuViewIntersection hit;
  hit.distance = t;
  // At scale 1 the screen is 0.415 wide, so u = 0.2075 gives x = 0; a hit in the side slack lands
  // slightly past -1 or 1.
  hit.normalizedPosition = glm::vec2(2.0f * u / width - 1.0f, 2.0f * w / height - 1.0f);
  hit.view = kView;
  hit.id = CursorOf(rightHand);
  return hit;
}

glm::ivec2 WhiteboardPixel(const glm::vec2& normalized, const glm::ivec2& whiteboardSize, int screenHeight) {
  const auto screen = static_cast<float>(screenHeight);
  // With a screen 150 pixels high the factor is 2: y = -0.5 falls on the middle row and y = 0 on
  // row 0. Positions further up, in the strip, give negative rows, since nothing is clamped.
  const float rows = screen / (screen - kWhiteboardTopStrip);
  const auto column = static_cast<int>(static_cast<float>(whiteboardSize.x) * (kWhiteboardHalfWidth * normalized.x + 0.5f));
  const auto row =
      static_cast<int>(static_cast<float>(whiteboardSize.y) * (1.0f - rows * (normalized.y + 1.0f) / 2.0f));
  return {column, row};
}

}  // namespace TabletScreen
