#pragma once
// Axis-aligned cube meshes for the mesh set's tests: the stored record
// (stride 4, 16-bit indices, LZ4 blocks, faces wound outwards or, for an
// inside-out cube, inwards) and a surface mesh loaded from it. The faces
// come -y first, so `faceCount` 1 leaves the single face towards -y.
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqrecords/meshdatarecord.h"

namespace testing_support {

MeshDataRecord CubeMeshRecord(const glm::vec3& centre, float half, bool insideOut = false, int faceCount = 6);
std::shared_ptr<SurfaceMesh> MakeCubeMesh(const std::string& name, const glm::vec3& centre, float half,
                                          bool insideOut = false, int faceCount = 6);

}  // namespace testing_support
