#pragma once
// MeasurementDrawing: the dashed lines measurements are drawn with. Dashes
// alternate between half of the colour (the first dash) and the full
// colour; the last dash is shortened to end exactly at the line's end.
// Frame thread, as the renderer it draws into.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
class UserGeometrySync;

class MeasurementDrawing {
 public:
  // Each component, alpha included, halved in integer arithmetic.
  static glm::ivec4 HalfColour(const glm::ivec4& colour);
  // One line group per dash; `sync`, when given, closes each group too.
  // Nothing is drawn when `from` equals `to` or `dashLength` is not
  // positive.
  static void DrawDashedLine(GeometryRenderer& renderer, UserGeometrySync* sync, const glm::vec3& from,
                             const glm::vec3& to, float dashLength, float size, const glm::ivec4& colour);
};
