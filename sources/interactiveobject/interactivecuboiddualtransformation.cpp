/*
 * Keeps a box's room pose beside a separately set project pose; neither is computed from the other
 * here, so the callback is what links them.
 */
#include "interactiveobject/interactivecuboiddualtransformation.h"

#include <glm/gtc/matrix_transform.hpp>

void InteractiveCuboidDualTransformation::SetWorldTransform(const glm::mat4& transform) {
  InteractiveBox::SetWorldTransform(transform);
  // The base has stored the new position and scale by now, so the callback can read them.
  if (m_transformCallback) m_transformCallback();
}

void InteractiveCuboidDualTransformation::SetSecondTransform(const glm::vec3& position, const glm::mat4& rotation,
                                                             float length) {
  m_secondPosition = position;
  m_secondRotation = rotation;
  m_secondLength = length;
}

glm::mat4 InteractiveCuboidDualTransformation::GetModelMatrix() const {
  return glm::translate(glm::mat4(1.0f), m_secondPosition) * m_secondRotation *
         glm::scale(glm::mat4(1.0f), glm::vec3(m_secondLength));
}
