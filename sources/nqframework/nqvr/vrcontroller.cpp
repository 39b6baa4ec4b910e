#include "nqframework/nqvr/vrcontroller.h"

#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"

namespace NQ {
namespace VR {

namespace {
// The pointer leaves the controller tilted down by 60 degrees; the tip sits
// at the front of the grip.
const glm::mat4 kPointerMatrix{1.0f, 0.0f, 0.0f, 0.0f,   0.0f, 0.5f, -0.8660254f, 0.0f,
                               0.0f, 0.8660254f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
const glm::vec3 kTipPoint{0.0f, 0.0f, -0.05f};

// The fraction of the way each new pose moves; 1 means no smoothing. A
// smoothing below 1 would give a step above 1, which overshoots on every
// update and never settles on a still controller; not a number is none.
float SmoothingStep() {
  const float smoothing = ConfigManager::GetFloatVariable("controllerSmoothing");
  return smoothing >= 1.0f ? 1.0f / smoothing : 1.0f;
}
}  // namespace

void IController::SetPosition(const glm::vec3& position) {
  const float a = SmoothingStep();
  if (a == 1.0f || m_position == glm::vec3(0.0f)) {
    m_position = position;
    return;
  }
  m_position += (position - m_position) * a;
}

void IController::SetRotation(const glm::mat4& rotation) {
  const float a = SmoothingStep();
  if (a == 1.0f || m_orientation == glm::mat4(1.0f)) {
    m_orientation = rotation;
    return;
  }
  glm::quat stored = glm::quat_cast(glm::mat3(m_orientation));
  const float length = glm::length(stored);
  stored = length == 0.0f ? glm::quat(1.0f, 0.0f, 0.0f, 0.0f) : stored / length;
  const glm::quat target = glm::quat_cast(glm::mat3(rotation));
  m_orientation = glm::mat4(glm::mat3_cast(glm::slerp(stored, target, a)));
}

glm::mat4 IController::GetPointerMatrix() const { return m_orientation * kPointerMatrix; }

glm::vec3 IController::GetTipPosition() const { return glm::vec3(m_orientation * glm::vec4(kTipPoint, 0.0f)) + m_position; }

FakeController::FakeController(std::string name, int32_t deviceNumber)
    : IController(std::move(name), deviceNumber), m_axes(2, glm::vec2(0.0f)), m_buttons(5, 0) {}

}  // namespace VR
}  // namespace NQ
