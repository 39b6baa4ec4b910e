/*
 * Builds the sphere by splitting each triangle of an icosahedron into four per level, with new
 * vertices normalized as they are made.
 */
#include "support/icosphere.h"

#include <cmath>
#include <map>
#include <utility>

#include <glm/geometric.hpp>

namespace testing_support {

// Replaces whatever both vectors held. Level 0 leaves 12 vertices and 20 triangles; level 1 gives
// 42 and 80, one new vertex for each of the 30 edges.
void MakeIcosphere(std::vector<glm::vec3>& vertices, std::vector<std::array<int32_t, 3>>& triangles, int levels) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  vertices = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  triangles = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
               {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  for (glm::vec3& v : vertices) v = glm::normalize(v);
  for (int level = 0; level < levels; ++level) {
    // Two triangles share each edge; looking its middle up here gives both the same vertex, which
    // keeps the surface closed.
    std::map<std::pair<int32_t, int32_t>, int32_t> middles;
    const auto middle = [&](int32_t a, int32_t b) {
      // The neighbour walks the edge the other way, so (5, 0) and (0, 5) must give one key.
      const auto key = std::minmax(a, b);
      const auto found = middles.find(key);
      if (found != middles.end()) return found->second;
      vertices.push_back(glm::normalize(vertices[static_cast<size_t>(a)] + vertices[static_cast<size_t>(b)]));
      return middles[key] = static_cast<int32_t>(vertices.size() - 1);
    };
    std::vector<std::array<int32_t, 3>> split;
    for (const auto& [a, b, c] : triangles) {
      const int32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      split.insert(split.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
    }
    triangles = std::move(split);
  }
}

}  // namespace testing_support
