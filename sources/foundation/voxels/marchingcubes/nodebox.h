#pragma once
// NodeBox: an axis-aligned box of the normalised volume (0 to 1 per axis),
// used for octree nodes and the ROI of a mask-to-mesh run.
#include <glm/vec3.hpp>

struct NodeBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{1.0f};
};
