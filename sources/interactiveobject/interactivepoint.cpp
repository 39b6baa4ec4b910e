/*
 * Places a point by a rotation and a position kept apart, and tests hits as the overlap of two
 * spheres.
 */
#include "interactiveobject/interactivepoint.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

glm::mat4 InteractivePoint::GetWorldTransform() const {
  return glm::translate(glm::mat4(1.0f), m_position) * m_rotation;
}

void InteractivePoint::SetWorldTransform(const glm::mat4& transform) {
  for (int column = 0; column < 3; ++column) m_rotation[column] = transform[column];
  // The translation goes to m_position alone; left in the matrix as well, GetWorldTransform would
  // add it twice.
  m_rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  m_position = glm::vec3(transform[3]);
  CheckRotation();
}

bool InteractivePoint::IsHit(const glm::vec3& point, float radius) const {
  return m_enabled && glm::length(point - m_position) < radius + m_radius;
}
