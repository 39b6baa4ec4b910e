#pragma once
// Measures of a surface mesh's CPU copy for the extraction tests: edges
// used by exactly one triangle (0 for a closed surface) and the area; and
// the surfaces a reference script prints, one line per label.
#include <cstddef>
#include <map>
#include <string>

#include <glm/vec3.hpp>

class SurfaceMesh;

namespace testing_support {

size_t BoundaryEdgeCount(SurfaceMesh& mesh);
double SurfaceArea(SurfaceMesh& mesh);

struct ReferenceSurface {
  double area = 0.0;
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};
// Runs `command` and reads its lines "label area minX minY minZ maxX maxY
// maxZ"; other lines are skipped.
std::map<int, ReferenceSurface> ReferenceSurfaces(const std::string& command);

}  // namespace testing_support
