#pragma once
// Where the marker of a radial menu section sits, as a direction in the
// controller's section frame (x to the right, z up the controller): 0 below,
// 1 above, 2 left, 3 right, 4 to 7 the diagonals; any other section (0, 0, 0).
#include <glm/vec3.hpp>

glm::vec3 GetRadialSectionDirection(int section);
