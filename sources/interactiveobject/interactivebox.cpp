#include "interactiveobject/interactivebox.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace {
// Grace distance around a box: handles are thin and hard to touch exactly.
constexpr float kHitTolerance = 0.05f;
}  // namespace

glm::mat4 InteractiveBox::GetWorldTransform() const {
  return glm::translate(glm::mat4(1.0f), m_position) * m_rotation * glm::scale(glm::mat4(1.0f), glm::vec3(m_scale));
}

void InteractiveBox::SetWorldTransform(const glm::mat4& transform) {
  m_scale = (glm::length(glm::vec3(transform[0])) + glm::length(glm::vec3(transform[1])) +
             glm::length(glm::vec3(transform[2]))) /
            3.0f;
  m_position = glm::vec3(transform[3]);
  for (int column = 0; column < 3; ++column) m_rotation[column] = transform[column] / m_scale;
  m_rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  CheckRotation();
}

bool InteractiveBox::IsHit(const glm::vec3& point, float radius) const {
  // Signed distance to a box centred on the origin of its own frame.
  const glm::vec3 half = m_size * 0.5f;
  const glm::mat4 centred = GetWorldTransform() * glm::translate(glm::mat4(1.0f), half);
  const glm::vec3 local = glm::vec3(glm::inverse(centred) * glm::vec4(point, 1.0f));
  const glm::vec3 q = glm::abs(local) - half;
  const float distance = glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max({q.x, q.y, q.z}), 0.0f);
  return radius >= distance - kHitTolerance;
}
