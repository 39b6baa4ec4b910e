/*
 * Translates between a palette index, its name and its RGB triple by scanning two fixed tables in
 * which a position is the index. Both searches fall back to the index of "Unknown", so their
 * result can go straight into the name and value lookups, which check the range before they index.
 */
#include "foundation/oniontracking/onioncolors.h"

#include <array>

namespace {

constexpr int32_t kOnionUnknownColor = 8;
constexpr int32_t kOnionPaletteColourCount = 7;
constexpr float kOnionPointRadius = 0.003f;

// The first seven names must stay in step with kOnionColorValues: "Green" at 3 pairs with (0, 240,
// 15).
const std::array<const char*, 9> kOnionColorNames = {"Red",  "Orange", "Yellow", "Green", "Cyan",
                                                     "Blue", "Violet", "Eraser", "Unknown"};
const std::array<glm::ivec3, kOnionPaletteColourCount> kOnionColorValues = {
    glm::ivec3(240, 0, 15),  glm::ivec3(255, 127, 0), glm::ivec3(255, 240, 15), glm::ivec3(0, 240, 15),
    glm::ivec3(0, 255, 255), glm::ivec3(0, 0, 255),   glm::ivec3(139, 0, 139)};

}  // namespace

int32_t GetOnionColorByName(const std::string& name) {
  for (size_t i = 0; i < kOnionColorNames.size(); ++i) {
    if (name == kOnionColorNames[i]) return static_cast<int32_t>(i);
  }
  return kOnionUnknownColor;
}

int32_t GetOnionColorByValue(const glm::ivec3& value) {
  for (size_t i = 0; i < kOnionColorValues.size(); ++i) {
    if (value == kOnionColorValues[i]) return static_cast<int32_t>(i);
  }
  return kOnionUnknownColor;
}

std::string GetOnionColorName(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(kOnionColorNames.size()) ? kOnionColorNames[index] : "";
}

glm::ivec3 GetOnionColorValue(int32_t index) {
  return index >= 0 && index < kOnionPaletteColourCount ? kOnionColorValues[index] : glm::ivec3(0);
}

float GetOnionPointRadius() { return kOnionPointRadius; }
