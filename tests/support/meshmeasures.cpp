#include "support/meshmeasures.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <utility>

#include <glm/glm.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "support/pythonoutput.h"

namespace testing_support {

namespace {

uint32_t IndexAt(SurfaceMesh& mesh, int i) {
  return mesh.GetIndices32() != nullptr ? mesh.GetIndices32()[i] : mesh.GetIndices16()[i];
}

glm::vec3 VertexAt(SurfaceMesh& mesh, uint32_t index) {
  const float* v = mesh.GetVertices() + static_cast<size_t>(index) * static_cast<size_t>(mesh.GetStride());
  return glm::vec3(v[0], v[1], v[2]);
}

}  // namespace

size_t BoundaryEdgeCount(SurfaceMesh& mesh) {
  std::map<std::pair<uint32_t, uint32_t>, int> uses;
  for (int i = 0; i + 2 < mesh.GetIndexCount(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = IndexAt(mesh, i + k);
      const uint32_t b = IndexAt(mesh, i + (k + 1) % 3);
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  return static_cast<size_t>(std::count_if(uses.begin(), uses.end(), [](const auto& e) { return e.second == 1; }));
}

double SurfaceArea(SurfaceMesh& mesh) {
  double area = 0.0;
  for (int i = 0; i + 2 < mesh.GetIndexCount(); i += 3) {
    const glm::vec3 p0 = VertexAt(mesh, IndexAt(mesh, i));
    const glm::vec3 p1 = VertexAt(mesh, IndexAt(mesh, i + 1));
    const glm::vec3 p2 = VertexAt(mesh, IndexAt(mesh, i + 2));
    area += 0.5 * glm::length(glm::cross(p1 - p0, p2 - p0));
  }
  return area;
}

std::map<int, ReferenceSurface> VtkLabelSurfaces(int n, const std::map<int, std::string>& volumeOfLabel) {
  std::string command = std::string("/usr/bin/python3 ") + VELQUOR_TESTS_SOURCE_DIR +
                        "/support/vtk_label_surfaces.py " + std::to_string(n);
  for (const auto& [label, path] : volumeOfLabel) command += " " + std::to_string(label) + ":" + path;
  std::map<int, ReferenceSurface> surfaces;
  for (const std::string& line : CommandOutputLines(command)) {
    std::istringstream fields(line);
    int label = 0;
    ReferenceSurface surface;
    if (fields >> label >> surface.area >> surface.min.x >> surface.min.y >> surface.min.z >> surface.max.x >>
        surface.max.y >> surface.max.z) {
      surfaces[label] = surface;
    }
  }
  return surfaces;
}

}  // namespace testing_support
