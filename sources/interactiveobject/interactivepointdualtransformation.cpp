/*
 * Adds a project pose to a point; the update callback runs last, so it can read the position just
 * stored.
 */
#include "interactiveobject/interactivepointdualtransformation.h"

void InteractivePointDualTransformation::SetWorldTransform(const glm::mat4& transform) {
  InteractivePoint::SetWorldTransform(transform);
  if (m_updateCallback) m_updateCallback();
}

void InteractivePointDualTransformation::SetSecondTransform(const glm::vec3& position, const glm::mat4& rotation) {
  m_secondPosition = position;
  m_secondRotation = rotation;
}
