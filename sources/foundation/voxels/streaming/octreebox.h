#pragma once
// OctreeBox: the axis-aligned box of one octree node in the project's model
// space (project units), minimum and maximum corners. A plain value.
#include <glm/common.hpp>
#include <glm/vec3.hpp>

struct OctreeBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};

  glm::vec3 Centre() const { return (min + max) * 0.5f; }
  glm::vec3 Extent() const { return max - min; }
  // Where `point` lies in the box, 0 to 1 per axis; an empty axis counts
  // as a tiny one rather than dividing by zero.
  glm::vec3 Fraction(const glm::vec3& point) const { return (point - min) / glm::max(max - min, glm::vec3(1e-20f)); }
  // Whether the two boxes share some volume (touching faces do not count).
  bool Overlaps(const OctreeBox& other) const {
    for (int axis = 0; axis < 3; ++axis) {
      if (!(min[axis] < other.max[axis] && other.min[axis] < max[axis])) return false;
    }
    return true;
  }
  bool operator==(const OctreeBox& other) const { return min == other.min && max == other.max; }
};
