#pragma once
// OctreeBox: the axis-aligned box of one octree node in the project's model
// space (project units), minimum and maximum corners. A plain value.
#include <glm/vec3.hpp>

struct OctreeBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};

  glm::vec3 Centre() const { return (min + max) * 0.5f; }
  glm::vec3 Extent() const { return max - min; }
  bool operator==(const OctreeBox& other) const { return min == other.min && max == other.max; }
};
