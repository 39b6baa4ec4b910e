#include "nqframework/nqcamera/vrworldtransform.h"

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

namespace NQ {

namespace {
const glm::vec3 kWorldUp(0.0f, 0.0f, 1.0f);

// The clock grows while idle; a long-running session (or one huge frame
// time) must saturate it rather than overflow.
int32_t AddMilliseconds(int32_t elapsed, float dt) {
  const double sum = static_cast<double>(elapsed) + std::trunc(static_cast<double>(dt * 1000.0f));
  if (!(sum < static_cast<double>(std::numeric_limits<int32_t>::max())))
    return std::numeric_limits<int32_t>::max();
  if (sum < static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}
}  // namespace

void VRWorldTransform::SetRotation(float angle) {
  m_angle = angle;
  m_rotation = glm::rotate(glm::mat4(1.0f), angle, kWorldUp);
  m_inverseRotation = glm::rotate(glm::mat4(1.0f), -angle, kWorldUp);
}

void VRWorldTransform::MoveTo(const glm::vec3& target) {
  m_moveStart = m_position;
  m_moveTarget = target;
  m_moving = true;
  m_elapsed = 0;
}

void VRWorldTransform::TurnTo(float angle) {
  m_turnStart = m_angle;
  m_turnTarget = angle;
  m_turning = true;
  m_elapsed = 0;
}

void VRWorldTransform::StopTransitions() {
  m_moving = false;
  m_turning = false;
}

void VRWorldTransform::Update(float dt) {
  m_elapsed = AddMilliseconds(m_elapsed, dt);
  // Both transitions land exactly on their targets on the first update past
  // the duration, and stop there.
  const bool finished = m_elapsed > kTransitionMilliseconds;
  if ((m_moving || m_turning) && finished) m_elapsed = kTransitionMilliseconds;
  const float t = static_cast<float>(m_elapsed) / static_cast<float>(kTransitionMilliseconds);
  if (m_moving) {
    if (finished) m_moving = false;
    m_position = m_moveStart + (m_moveTarget - m_moveStart) * t;
  }
  if (m_turning) {
    if (finished) m_turning = false;
    // Interpolating the unit vectors of the two angles takes the short way
    // round and never crosses a wrapped angle.
    const float s = std::sin(m_turnStart) + (std::sin(m_turnTarget) - std::sin(m_turnStart)) * t;
    const float c = std::cos(m_turnStart) + (std::cos(m_turnTarget) - std::cos(m_turnStart)) * t;
    SetRotation(std::atan2(s, c));
  }
}

glm::vec3 VRWorldTransform::TransformPoint(const glm::vec3& point) const {
  return glm::mat3(m_rotation) * point + m_position;
}

glm::vec3 VRWorldTransform::InverseTransformPoint(const glm::vec3& point) const {
  return glm::mat3(m_inverseRotation) * (point - m_position);
}

glm::mat4 VRWorldTransform::TransformPose(const glm::mat4& m, const glm::vec3& p) const {
  return glm::translate(glm::mat4(1.0f), TransformPoint(p)) * m_rotation * m;
}

}  // namespace NQ
