#pragma once
// BoundingBox: an axis-aligned box given by its minimum and maximum
// corners, in the units of whoever holds it (project units for a project).
#include <glm/vec3.hpp>

struct BoundingBox {
  glm::vec3 minimum{0.0f};
  glm::vec3 maximum{0.0f};
};
