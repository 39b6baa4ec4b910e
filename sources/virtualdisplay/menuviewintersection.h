#pragma once
// MenuViewIntersection: the result of a ray test against the views of a
// VirtualDisplay, and what its cursor members take.
#include <glm/vec2.hpp>

struct MenuViewIntersection {
  // What a failed test answers as its distance.
  static constexpr float kMiss = -3.4028235e38f;

  // The ray parameter of the hit (a distance for a unit direction);
  // negative when nothing was hit.
  float distance = kMiss;
  // The hit in the view, x to the right and y up, both in [-1, 1].
  glm::vec2 normalizedPosition{0.0f};
  // The view tested last (0 to 13).
  int view = 0;
  // The cursor: 0 the right hand and the desktop mouse, 1 the left hand.
  int id = 0;
};
