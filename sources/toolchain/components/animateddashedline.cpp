/*
 * Draws a segment as moving dashes by shifting the pattern with a static phase, which advances on
 * calls with a segment of non-zero length. Draw first adds the dash cut off at the start, then
 * steps whole dashes towards the end, each sent to the renderer as its own two-vertex line.
 */
#include "toolchain/components/animateddashedline.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"

namespace {

constexpr float kDashedLinePhaseRate = 0.01f;
constexpr float kDashedLineOnSegmentSlack = 1.1920929e-7f;

struct DashedLineStyle {
  glm::vec3 end;
  float length;
  float width;
  glm::ivec4 color;
  bool fade;
};

glm::ivec4 DashedLineVertexColor(const DashedLineStyle& style, const glm::vec3& vertex) {
  if (!style.fade) return style.color;
  // On a 0.5 m segment the start vertex gets 255 x 0.5 x 0.5, cut to 63; the end gets 0.
  const float alpha = 255.0f * glm::distance(vertex, style.end) * style.length;
  return glm::ivec4(glm::ivec3(style.color), static_cast<int>(std::clamp(alpha, 0.0f, 255.0f)));
}

void DashedLineDash(GeometryRenderer& renderer, const DashedLineStyle& style, const glm::vec3& a,
                    const glm::vec3& b) {
  renderer.AddVertex(a, style.width, DashedLineVertexColor(style, a));
  renderer.AddVertex(b, style.width, DashedLineVertexColor(style, b));
  renderer.EndLines();
}

}  // namespace

void AnimatedDashedLine::Draw(GeometryRenderer& renderer, const glm::vec3& start, const glm::vec3& end,
                              float width, const glm::ivec4& color, float speed, bool fade) {
  const float length = glm::distance(start, end);
  if (length <= 0.0f) return;
  const glm::vec3 dir = (end - start) / length;
  const glm::vec3 step = kDashLength * dir;
  s_phase += speed * kDashedLinePhaseRate;
  if (s_phase > 2.0f * kDashLength) s_phase = 0.0f;
  const DashedLineStyle style{end, length, width, color, fade};
  // At phase 0.05 the previous dash still shows from 0 to 0.02; the gap then runs to 0.05, where
  // the first full dash starts.
  if (s_phase > kDashLength) DashedLineDash(renderer, style, start, start + (s_phase - kDashLength) * dir);
  glm::vec3 dashStart = start + s_phase * dir;
  for (int dash = 0; dash < kMaxDashes; ++dash) {
    // The two distances add up to the length only on the segment, so a start past the end stops
    // the loop.
    if (glm::distance(dashStart, start) + glm::distance(dashStart, end) > length + kDashedLineOnSegmentSlack) break;
    glm::vec3 dashEnd = dashStart + step;
    if (glm::distance(dashEnd, start) > length) dashEnd = end;
    DashedLineDash(renderer, style, dashStart, dashEnd);
    dashStart = dashEnd + step;
  }
}
