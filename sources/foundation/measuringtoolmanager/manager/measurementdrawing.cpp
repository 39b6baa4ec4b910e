/*
 * Cuts a line into consecutive dashes of a fixed length and hands each one to the renderer as a
 * line group of its own, switching between the dimmed and the given colour.
 */
#include "foundation/measuringtoolmanager/manager/measurementdrawing.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"

glm::ivec4 MeasurementDrawing::HalfColour(const glm::ivec4& colour) { return colour / 2; }

void MeasurementDrawing::DrawDashedLine(GeometryRenderer& renderer, UserGeometrySync* sync, const glm::vec3& from,
                                        const glm::vec3& to, float dashLength, float size,
                                        const glm::ivec4& colour) {
  const float length = glm::distance(from, to);
  // A NaN length or dash fails these tests too, so the loop always ends.
  if (!(length > 0.0f) || !(dashLength > 0.0f) || !std::isfinite(length)) return;
  const glm::vec3 direction = (to - from) / length;
  const glm::ivec4 half = HalfColour(colour);
  float t = 0.0f;
  for (int dash = 0; t < length; ++dash) {
    const glm::ivec4& dashColour = dash % 2 == 1 ? colour : half;
    renderer.AddVertex(from + direction * t, size, dashColour);
    t = std::min(t + dashLength, length);
    // The last vertex is `to` itself, so rounding in `direction * t` cannot leave a gap: a length
    // of 1.0 with dashes of 0.4 gives vertices at 0, 0.4, 0.8 and exactly the end.
    renderer.AddVertex(t == length ? to : from + direction * t, size, dashColour);
    if (sync != nullptr) sync->EndLines();
    renderer.EndLines();
  }
}
