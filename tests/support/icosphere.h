#pragma once
// A unit icosphere for tests that need a closed, nearly round surface: an
// icosahedron split `levels` times (20 * 4^levels triangles, wound
// outwards), its vertices pushed onto the unit sphere.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace testing_support {

void MakeIcosphere(std::vector<glm::vec3>& vertices, std::vector<std::array<int32_t, 3>>& triangles, int levels);

}  // namespace testing_support
