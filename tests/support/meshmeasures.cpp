/*
 * Measures surface meshes straight from their index and vertex buffers, gets reference values per
 * label from Python scripts, and lists the mesh names stored in a project. Both reference
 * functions build a command for their own script and share one parser for its output.
 */
#include "support/meshmeasures.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include <glm/glm.hpp>

#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "projectfileio/dbaccessor.h"
#include "taskmanager/taskmanager.h"
#include "support/pythonoutput.h"

namespace testing_support {

namespace {

// The mesh holds 32-bit or 16-bit indices; a null 32-bit buffer selects the other.
uint32_t IndexAt(SurfaceMesh& mesh, int i) {
  return mesh.GetIndices32() != nullptr ? mesh.GetIndices32()[i] : mesh.GetIndices16()[i];
}

glm::vec3 VertexAt(SurfaceMesh& mesh, uint32_t index) {
  // The stride counts floats, not bytes: with a stride of 6, vertex 2 starts at float 12. Widening
  // before the product keeps large meshes from overflowing.
  const float* v = mesh.GetVertices() + static_cast<size_t>(index) * static_cast<size_t>(mesh.GetStride());
  return glm::vec3(v[0], v[1], v[2]);
}

// Runs a reference script over `label:volume` arguments and reads its
// "LABEL AREA MIN MAX [TRIANGLES]" lines.
std::map<int, ReferenceSurface> ReferenceSurfaces(std::string command, const std::map<int, std::string>& volumeOfLabel) {
  for (const auto& [label, path] : volumeOfLabel) command += " " + std::to_string(label) + ":" + path;
  std::map<int, ReferenceSurface> surfaces;
  for (const std::string& line : CommandOutputLines(command)) {
    std::istringstream fields(line);
    int label = 0;
    ReferenceSurface surface;
    // A line without a label and seven numbers is skipped, so a label the script printed no such
    // line for is absent from the result.
    if (fields >> label >> surface.area >> surface.min.x >> surface.min.y >> surface.min.z >> surface.max.x >>
        surface.max.y >> surface.max.z) {
      // Read apart from the condition, so that a line without a triangle count still counts.
      fields >> surface.triangles;
      surfaces[label] = surface;
    }
  }
  return surfaces;
}

std::string SupportScript(const std::string& name) {
  return std::string("/usr/bin/python3 ") + VELQUOR_TESTS_SOURCE_DIR + "/support/" + name;
}

}  // namespace

// Counts the edges used by exactly one triangle: 0 for a closed surface, 3 for a lone triangle, 4
// for two that share an edge. Edges are matched by index, so vertices that coincide but have
// different indices leave a boundary between them.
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
    // Half the length of the cross product is the triangle's area: (0,0,0), (1,0,0), (0,1,0) adds
    // 0.5. The sum is a double so that small triangles are not lost in a large total.
    area += 0.5 * glm::length(glm::cross(p1 - p0, p2 - p0));
  }
  return area;
}

std::map<int, ReferenceSurface> VtkLabelSurfaces(int n, const std::map<int, std::string>& volumeOfLabel, bool pad) {
  return ReferenceSurfaces(SupportScript("vtk_label_surfaces.py ") + (pad ? "--pad " : "") + std::to_string(n),
                           volumeOfLabel);
}

std::map<int, ReferenceSurface> SkimageLabelSurfaces(int n, const std::map<int, std::string>& volumeOfLabel) {
  return ReferenceSurfaces(SupportScript("skimage_label_surfaces.py ") + std::to_string(n), volumeOfLabel);
}

std::vector<std::string> StoredMeshNames(const boost::filesystem::path& project,
                                         const boost::filesystem::path& meshFolder) {
  // A manager of its own has to load the meshes from the project, so names held only in another
  // manager's memory do not show up.
  MeshManager reopened;
  reopened.InjectDB(ProjectIO::DBAccessor::Open(project), meshFolder, false);
  auto set = std::make_shared<MeshSet>(nullptr, false, &reopened);
  reopened.LoadMeshTransforms(*set);
  reopened.LoadMeshColorsAndMeta(set, "");
  // Work that one Update queues is waited for in the next round.
  for (int round = 0; round < 3; ++round) {
    reopened.GetTaskManager().WaitForAll();
    reopened.Update();
  }
  std::vector<std::string> names;
  for (const auto& mesh : set->GetMeshes()) names.push_back(mesh->GetName());
  // Sorted so that a comparison does not depend on the order in the set; duplicates stay.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
