#include "geometryrenderer/usergeometry/wirebox.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"

namespace {

// Dashes along one edge never exceed this many, so a dash length tiny
// against the edge cannot flood the renderer.
constexpr int kMaxDashesPerEdge = 1000;
// A last dash shorter than this share of a step is rounding, not a dash.
constexpr float kDashSlack = 1e-3f;

struct LineStyle {
  float dash;
  float size;
  glm::ivec4 color;
};

void AddLine(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& from, const glm::vec3& to,
             const LineStyle& style) {
  renderer.AddVertex(from, style.size, style.color);
  renderer.AddVertex(to, style.size, style.color);
  sync.EndLines();
  renderer.EndLines();
}

void AddEdge(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& from, const glm::vec3& to,
             const LineStyle& style) {
  const float length = glm::distance(from, to);
  if (style.dash <= 0.0f || length <= style.dash) {
    AddLine(renderer, sync, from, to, style);
    return;
  }
  const glm::vec3 direction = (to - from) / length;
  const float step = std::max(2.0f * style.dash, length / kMaxDashesPerEdge);
  const int dashes = static_cast<int>(std::ceil(length / step - kDashSlack));
  for (int dash = 0; dash < dashes; ++dash) {
    const float start = static_cast<float>(dash) * step;
    const float end = std::min(start + style.dash, length);
    AddLine(renderer, sync, from + direction * start, from + direction * end, style);
  }
}

}  // namespace

void DrawWireBox(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& minimum,
                 const glm::vec3& maximum, const glm::mat4& model, float dash, float size, const glm::ivec4& color) {
  // Corner i takes the maximum on axis a where bit a of i is set.
  glm::vec3 corners[8];
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 local((i & 1) ? maximum.x : minimum.x, (i & 2) ? maximum.y : minimum.y,
                          (i & 4) ? maximum.z : minimum.z);
    corners[i] = glm::vec3(model * glm::vec4(local, 1.0f));
  }
  const LineStyle style{dash, size, color};
  for (int i = 0; i < 8; ++i) {
    for (int axisBit : {1, 2, 4}) {
      if ((i & axisBit) == 0) AddEdge(renderer, sync, corners[i], corners[i | axisBit], style);
    }
  }
}
