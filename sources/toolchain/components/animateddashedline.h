#pragma once
// AnimatedDashedLine: a dashed segment whose dashes crawl from its start
// towards its end, for the free-flight pointer. Dashes and gaps are 0.03 m
// each; one process-wide phase (0 to 0.06 m), advanced by every Draw,
// shifts them, so several lines drawn in one frame advance it several
// times.
//
// Thread: render thread only.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;

class AnimatedDashedLine {
 public:
  static constexpr float kDashLength = 0.03f;
  static constexpr int kMaxDashes = 50;

  // Advances the phase by speed x 0.01 and adds the dashes as lines of
  // `width` in `color`. With `fade` a vertex's alpha is 255 x its distance
  // to `end` x the segment's length (clamped to 0-255); without it the
  // colour's own alpha.
  static void Draw(GeometryRenderer& renderer, const glm::vec3& start, const glm::vec3& end, float width,
                   const glm::ivec4& color, float speed, bool fade);

  static float GetPhase() { return s_phase; }
  static void SetPhase(float phase) { s_phase = phase; }

 private:
  static inline float s_phase = 0.0f;
};
