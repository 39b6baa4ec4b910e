#pragma once
// The microphone level meter and the recording light that the narrator and
// voice-recorder tools draw at their controller's tip: five bars 0.025
// apart along the controller's first axis (bars 0 to 4 at -2 to +2 steps),
// each growing along the negative third axis with the captured amplitude
// times its weight (5e-6, 3e-5, 5e-5, 4e-5, 1e-5) plus 0.001, at most 0.1;
// and one point 0.1 behind the tip along the first axis and 0.005 down the
// third.
//
// Thread: render thread only.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;

struct LevelMeterColours {
  glm::ivec4 base;
  glm::ivec4 top;
};

inline constexpr int kLevelMeterBars = 5;

// The length of bar `bar` (0..4) at the mean absolute sample value
// `amplitude`; amplitudes below 1 count as 1.
float LevelMeterBarLength(int amplitude, int bar);

// One line per bar, each ended on its own. `pose`'s first and third
// columns are the controller's axes in world space.
void DrawLevelMeter(GeometryRenderer& renderer, const glm::vec3& tip, const glm::mat4& pose, int amplitude,
                    const LevelMeterColours& colours);

// Where the recording light sits.
glm::vec3 RecordingLightPosition(const glm::vec3& tip, const glm::mat4& pose);
// The light as one point of size 0.01.
void DrawRecordingLight(GeometryRenderer& renderer, const glm::vec3& tip, const glm::mat4& pose, int red);
