#pragma once
// PointTracerDial: the point tracer's own touchpad dial. A thumb circling
// the pad (further than 0.3 from its centre) turns it by the angle the
// thumb turned (counter-clockwise positive); nearer the centre the thumb
// only sets the direction the next turn starts from. Every 45 degrees
// turned is one step: clockwise forward, counter-clockwise back, at most
// one step per update. Released, the turn not yet stepped drifts back to
// none at 2 rad/s while the smoothed turning speed carries the dial on and
// dies away (0.97 per update, nothing below 0.2 rad/s).
//
// Stateless beyond its fields; render thread only.
#include <glm/vec2.hpp>

class PointTracerDial {
 public:
  // The thumb's position on the pad at the start of a touch.
  void Touch(const glm::vec2& position);
  void Release() { m_touching = false; }
  // One update of `seconds` with the thumb at `position` (read only while
  // touching): +1 for a step forward, -1 for a step back, 0 for none.
  int Advance(const glm::vec2& position, float seconds);

  bool IsTouching() const { return m_touching; }
  // The accumulated turn, radians, that the controller's pad shows.
  float GetAngle() const { return m_angle; }
  float GetAngularVelocity() const { return m_angularVelocity; }

 private:
  void Coast(float seconds);

  bool m_touching = false;
  glm::vec2 m_lastDirection{1.0f, 0.0f};
  float m_angle = 0.0f;
  float m_stepAccumulator = 0.0f;
  float m_angularVelocity = 0.0f;
};
