/*
 * Turns one amplitude into five bar lengths and draws them, and a separate recording point, from a
 * controller's tip and pose. The functions keep no state: DrawLevelMeter asks LevelMeterBarLength
 * for each bar and DrawRecordingLight asks RecordingLightPosition, so the geometry can be computed
 * without a renderer.
 */
#include "toolchain/components/levelmeter.h"

#include <algorithm>

#include "geometryrenderer/geometryrenderer.h"

namespace {

constexpr float kLevelMeterWeights[kLevelMeterBars] = {5e-6f, 3e-5f, 5e-5f, 4e-5f, 1e-5f};
constexpr float kLevelMeterSpacing = 0.025f;
constexpr float kLevelMeterFloor = 0.001f;
constexpr float kLevelMeterLongest = 0.1f;
constexpr float kLevelMeterVertexSize = 0.01f;
constexpr float kRecordingLightBack = 0.1f;
constexpr float kRecordingLightDown = 0.005f;

}  // namespace

// At amplitude 1000 bar 2 is 1000 * 5e-5 + 0.001 = 0.051 long and bar 0 is 0.006. Bar 2 reaches
// the 0.1 limit at 1980. The index is not checked, so it must be 0 to 4.
float LevelMeterBarLength(int amplitude, int bar) {
  const float level = static_cast<float>(std::max(amplitude, 1));
  return std::min(kLevelMeterLongest, level * kLevelMeterWeights[bar] + kLevelMeterFloor);
}

void DrawLevelMeter(GeometryRenderer& renderer, const glm::vec3& tip, const glm::mat4& pose, int amplitude,
                    const LevelMeterColours& colours) {
  const glm::vec3 across(pose[0]);
  const glm::vec3 down(pose[2]);
  for (int bar = 0; bar < kLevelMeterBars; ++bar) {
    // Subtracting 2 centres the row on the tip: offsets run -0.05, -0.025, 0, 0.025, 0.05.
    const glm::vec3 base = tip + across * (kLevelMeterSpacing * static_cast<float>(bar - 2));
    renderer.AddVertex(base, kLevelMeterVertexSize, colours.base);
    renderer.AddVertex(base - down * LevelMeterBarLength(amplitude, bar), kLevelMeterVertexSize, colours.top);
    renderer.EndLines();
  }
}

glm::vec3 RecordingLightPosition(const glm::vec3& tip, const glm::mat4& pose) {
  return tip - glm::vec3(pose[0]) * kRecordingLightBack - glm::vec3(pose[2]) * kRecordingLightDown;
}

void DrawRecordingLight(GeometryRenderer& renderer, const glm::vec3& tip, const glm::mat4& pose, int red) {
  renderer.AddVertex(RecordingLightPosition(tip, pose), kLevelMeterVertexSize, glm::ivec4(red, 0, 0, 255));
  renderer.EndPoints();
}
