#include "geometryrenderer/usergeometry/wirebox.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"

namespace {

// Dashes along one line never exceed this many, so a dash length tiny
// against the line cannot flood the renderer.
constexpr float kMaxDashesPerLine = 1000.0f;
// A dash that would start within this share of a dash length of the end
// is rounding, not a dash.
constexpr float kDashStartSlack = 1e-3f;

void EndWireLine(GeometryRenderer& renderer, UserGeometrySync& sync) {
  sync.EndLines();
  renderer.EndLines();
}

}  // namespace

void DrawLineSegment(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& from, const glm::vec3& to,
                     float dash, float size, const glm::ivec4& color) {
  const float length = glm::distance(from, to);
  if (!(length > 0.0f) || !std::isfinite(length) || !(dash > 0.0f)) return;
  const glm::vec3 direction = (to - from) / length;
  const float step = std::max(dash, length / (2.0f * kMaxDashesPerLine));
  // Each dash's start from its number, so that rounding does not gather
  // along a line of many dashes.
  for (int k = 0;; ++k) {
    const float start = 2.0f * static_cast<float>(k) * step;
    if (start >= length - kDashStartSlack * step) break;
    renderer.AddVertex(from + start * direction, size, color);
    renderer.AddVertex(from + std::min(start + step, length) * direction, size, color);
    EndWireLine(renderer, sync);
  }
}

void DrawWireBox(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& minimum,
                 const glm::vec3& maximum, const glm::mat4& model, float dash, float size, const glm::ivec4& color) {
  glm::vec3 c[8] = {
      {minimum.x, minimum.y, minimum.z}, {maximum.x, minimum.y, minimum.z}, {maximum.x, maximum.y, minimum.z},
      {minimum.x, maximum.y, minimum.z}, {minimum.x, minimum.y, maximum.z}, {maximum.x, minimum.y, maximum.z},
      {maximum.x, maximum.y, maximum.z}, {minimum.x, maximum.y, maximum.z},
  };
  if (model != glm::mat4(1.0f)) {
    for (glm::vec3& corner : c) corner = glm::vec3(model * glm::vec4(corner, 1.0f));
  }
  if (dash > 0.0f) {
    constexpr int kDashedEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kDashedEdges) DrawLineSegment(renderer, sync, c[edge[0]], c[edge[1]], dash, size, color);
    return;
  }
  for (int corner : {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}) renderer.AddVertex(c[corner], size, color);
  EndWireLine(renderer, sync);
  for (int corner : {1, 2, 3}) {
    renderer.AddVertex(c[corner], size, color);
    renderer.AddVertex(c[corner + 4], size, color);
    EndWireLine(renderer, sync);
  }
}
