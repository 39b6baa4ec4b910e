/*
 * Turns a thumb's motion on the pad into single steps and an angle to show. A touch records a
 * starting direction; each update then adds the signed angle since the last direction to both the
 * shown angle and a step accumulator, and takes at most one 45 degree step out of the accumulator.
 * While released, the update coasts first.
 */
#include "toolchain/components/pointtracertool/pointtracerdial.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace {

constexpr float kTracerTurnRadius = 0.3f;
constexpr float kTracerRestRadius = 0.01f;
constexpr float kTracerTouchRadius = 0.001f;
constexpr float kTracerNewVelocityShare = 0.3f;
constexpr float kTracerVelocityDecay = 0.97f;
constexpr float kTracerStopSpeed = 0.2f;
constexpr float kTracerDriftSpeed = 2.0f;
constexpr float kTracerDriftDeadband = 0.01f;

}  // namespace

void PointTracerDial::Touch(const glm::vec2& position) {
  m_touching = true;
  const float length = glm::length(position);
  if (length > kTracerTouchRadius) m_lastDirection = position / length;
}

int PointTracerDial::Advance(const glm::vec2& position, float seconds) {
  float delta = 0.0f;
  bool moved = false;
  const float length = glm::length(position);
  if (m_touching && length > kTracerRestRadius) {
    const glm::vec2 direction = position / length;
    if (length > kTracerTurnRadius) {
      // Rounding can take the cross product a hair past 1, where asin is
      // NaN, which would freeze the dial for good.
      const float sine = std::clamp(direction.y * m_lastDirection.x - direction.x * m_lastDirection.y, -1.0f, 1.0f);
      // The cross product of two unit vectors is the sine of the turn: from (1, 0) to a thumb at
      // 60 degrees it is 0.866, so delta is 1.047.
      delta = std::asin(sine);
      moved = true;
    }
    m_lastDirection = direction;
  }
  m_angle += delta;
  m_stepAccumulator += delta;
  if (moved && seconds > 0.0f)
    m_angularVelocity = kTracerNewVelocityShare * delta / seconds + (1.0f - kTracerNewVelocityShare) * m_angularVelocity;
  if (!m_touching) Coast(seconds);
  const float quarter = glm::quarter_pi<float>();
  // The rest is kept for later updates: 1.047 returns -1 and leaves 0.262.
  if (m_stepAccumulator > quarter) {
    m_stepAccumulator -= quarter;
    return -1;
  }
  if (m_stepAccumulator < -quarter) {
    m_stepAccumulator += quarter;
    return 1;
  }
  return 0;
}

// Each change goes to the angle and the accumulator alike, so apart from rounding they differ by
// whole 45 degree steps.
void PointTracerDial::Coast(float seconds) {
  float accumulated = m_stepAccumulator;
  const float drift = kTracerDriftSpeed * seconds;
  const float steps = accumulated * 4.0f / glm::pi<float>();
  if (steps > kTracerDriftDeadband) {
    m_angle -= drift;
    accumulated -= drift;
  } else if (steps < -kTracerDriftDeadband) {
    m_angle += drift;
    accumulated += drift;
  }
  m_angularVelocity *= kTracerVelocityDecay;
  m_angle += m_angularVelocity * seconds;
  m_stepAccumulator = accumulated + m_angularVelocity * seconds;
  if (std::abs(m_angularVelocity) < kTracerStopSpeed) m_angularVelocity = 0.0f;
}
