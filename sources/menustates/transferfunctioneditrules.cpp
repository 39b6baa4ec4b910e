/*
 * Holds the editor's arithmetic as free functions without state: pointer mapping, point picking,
 * hue conversion and ramp sampling. The menu passes positions and the function in and applies the
 * results itself.
 */
#include "menustates/transferfunctioneditrules.h"

#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace TransferFunctionEditRules {

glm::vec2 UnitSquarePosition(glm::vec2 position, glm::vec2 centre, glm::vec2 halfSize) {
  // Divides by the extent, so both components of halfSize must be above zero; callers check first.
  const glm::vec2 unit = (position - centre + halfSize) / (2.0f * halfSize);
  return glm::clamp(unit, glm::vec2(0.0f), glm::vec2(1.0f));
}

int NearestOpacityPoint(const std::vector<TransferFunction::OpacityPoint>& points, glm::vec2 at,
                        float& distance) {
  int nearest = -1;
  // Larger than any distance inside the unit square (at most about 1.41), so the first point there
  // is taken.
  distance = 1000.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    const float d = glm::distance(at, glm::vec2(points[i].first, points[i].second));
    if (d < distance) {
      distance = d;
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

glm::vec3 HueColor(float hueDegrees) {
  int sector = 0;
  if (hueDegrees > 300.0f) {
    sector = 5;
  } else if (hueDegrees > 240.0f) {
    sector = 4;
  } else if (hueDegrees > 180.0f) {
    sector = 3;
  } else if (hueDegrees > 120.0f) {
    sector = 2;
  } else if (hueDegrees > 60.0f) {
    sector = 1;
  }
  // For 90 degrees the sector is 1 and f is 1.5, so green is full, red is 1 - 0.5 = 0.5 and the
  // colour is (0.5, 1, 0).
  const float f = std::fmod(hueDegrees / 60.0f, 2.0f);
  // The sector names the component at 1 and the one that rises or falls;
  // the third stays 0.
  const int full = ((sector + 1) / 2) % 3;
  const int changing = (full + 1 + sector % 2) % 3;
  glm::vec3 color(0.0f);
  color[full] = 1.0f;
  color[changing] = 1.0f - std::fabs(f - 1.0f);
  return color;
}

std::vector<glm::vec4> ColorTable(const TransferFunction& function) {
  const Raster ramp = function.GetRaster();
  const bool white = function.GetColorPoints().empty();
  std::vector<glm::vec4> table(kColorTableSize, glm::vec4(0.0f));
  if (!ramp.Valid() || ramp.GetDataType() != Raster::RGBA8) return table;
  for (int k = 0; k < TransferFunction::kRampHeight; ++k) {
    // Scan lines are read from the last to the first, so entry 0 holds step 0.
    const uint8_t* texel = ramp.GetScanLinePtr(TransferFunction::kRampHeight - 1 - k);
    glm::vec4 entry(texel[0], texel[1], texel[2], texel[3]);
    entry /= 255.0f;
    if (white) entry = glm::vec4(1.0f, 1.0f, 1.0f, entry.a);
    table[static_cast<size_t>(k)] = entry;
  }
  table[kColorTableSize - 1] = table[kColorTableSize - 2];
  return table;
}

}  // namespace TransferFunctionEditRules
