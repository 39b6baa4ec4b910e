#pragma once
// Measures of a surface mesh's CPU copy for the extraction tests: edges
// used by exactly one triangle (0 for a closed surface) and the area; the
// surfaces VTK and scikit-image find for labels; the names of the meshes a
// project has stored.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include <glm/vec3.hpp>

class SurfaceMesh;

namespace testing_support {

size_t BoundaryEdgeCount(SurfaceMesh& mesh);
double SurfaceArea(SurfaceMesh& mesh);

struct ReferenceSurface {
  double area = 0.0;
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  // scikit-image's only; VTK's line gives none.
  size_t triangles = 0;
};
// VTK's discrete marching cubes (python3-vtk9) over each label's raw
// uint16 volume of side n (x fastest), voxel centres at i + 0.5; empty
// when the script could not run. `pad` walks a zero layer around the
// volume, closing the surfaces at its faces.
std::map<int, ReferenceSurface> VtkLabelSurfaces(int n, const std::map<int, std::string>& volumeOfLabel,
                                                 bool pad = false);
// scikit-image's marching_cubes (python3-skimage) over each label's mask
// at level 0.5, the volume padded with zeros; same volumes and placement.
std::map<int, ReferenceSurface> SkimageLabelSurfaces(int n, const std::map<int, std::string>& volumeOfLabel);

// The names, sorted, of the meshes that a new mesh manager over the
// project's database and `meshFolder` loads, as the next opening would.
std::vector<std::string> StoredMeshNames(const boost::filesystem::path& project,
                                         const boost::filesystem::path& meshFolder);

}  // namespace testing_support
