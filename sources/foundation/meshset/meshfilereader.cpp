/*
 * Checks a mesh's arrays and hands them to the surface mesh to be stored. The checks all run
 * before the surface mesh is touched, and a failed one leaves through Refuse, which records the
 * cause and yields false. After them the indices are copied in one by one, while positions and
 * attributes go along with the call that stores the mesh.
 */
#include "foundation/meshset/meshfilereader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/meshset/surfacemesh.h"

namespace {

// The index of the first position with a coordinate that is not finite;
// the size when there is none.
size_t FirstNonFinitePosition(const std::vector<glm::vec3>& positions) {
  const auto found = std::find_if(positions.begin(), positions.end(), [](const glm::vec3& p) {
    return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
  });
  return size_t(found - positions.begin());
}

}  // namespace

MeshFileReader::MeshFileReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db,
                               const boost::filesystem::path& meshFolder)
    : m_mesh(mesh), m_db(db), m_meshFolder(meshFolder) {}

bool MeshFileReader::Refuse(std::string cause) {
  m_refusal = std::move(cause);
  return false;
}

bool MeshFileReader::StoreGeometry(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                                   const std::vector<uint8_t>& colours, const std::vector<float>& uvs,
                                   const std::vector<uint8_t>& layers) {
  // Drops the cause of an earlier attempt, so that a stored mesh leaves the refusal empty.
  m_refusal.clear();
  const size_t count = positions.size();
  if (indices.size() < 3 || count == 0) return Refuse("no triangle to store");
  // Must come before PrepareImport, which gets both counts narrowed to int32_t.
  if (count > size_t(INT32_MAX) || indices.size() > size_t(INT32_MAX)) {
    return Refuse("more vertices or indices than a stored mesh holds (" + std::to_string(count) + " vertices, " +
                  std::to_string(indices.size()) + " indices)");
  }
  const size_t nonFinite = FirstNonFinitePosition(positions);
  if (nonFinite < count) return Refuse("vertex " + std::to_string(nonFinite) + " has a coordinate that is not finite");
  // Indices count from zero: with 4 vertices, 3 passes and 4 is refused.
  const auto beyond = std::find_if(indices.begin(), indices.end(), [count](uint32_t i) { return i >= count; });
  if (beyond != indices.end()) {
    return Refuse("index " + std::to_string(*beyond) + " is not below the vertex count " + std::to_string(count));
  }
  const bool hasColours = !colours.empty();
  const bool hasUvs = !uvs.empty();
  // Empty arrays pass as absent; otherwise 4 vertices need exactly 12 colour bytes, 8 texture
  // coordinate floats and 4 layer bytes.
  if ((hasColours && colours.size() != 3 * count) || (hasUvs && uvs.size() != 2 * count) ||
      (!layers.empty() && layers.size() != count)) {
    return Refuse("vertex attributes of a count other than the vertices'");
  }
  m_mesh.PrepareImport(int32_t(count), int32_t(indices.size()), hasColours, hasUvs);
  for (size_t k = 0; k < indices.size(); ++k) m_mesh.SetImportIndex(k, indices[k]);
  const bool stored = m_mesh.StoreMetaAndBounds(m_db, m_meshFolder, positions, colours, uvs, layers);
  m_mesh.FreeCpuData();
  // Refuse runs only when storing failed, and its false becomes the result.
  return stored || Refuse("the mesh could not be written into the project");
}
