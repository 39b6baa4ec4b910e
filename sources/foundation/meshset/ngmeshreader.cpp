#include "foundation/meshset/ngmeshreader.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// The fragment format stores positions in eighths of the mesh's units.
constexpr float kNgPositionScale = 0.125f;
constexpr size_t kNgCountBytes = 4;
constexpr size_t kNgPositionBytes = 12;
constexpr size_t kNgIndexBytes = 4;

uint32_t ReadNgWord(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

NgMeshReader::NgMeshReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool NgMeshReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return Refuse("Error reading ngmesh file: " + m_mesh.GetName() + " cannot be opened");
  const size_t size = file.GetSize();
  if (size < kNgCountBytes) return Refuse("Error reading ngmesh file: " + m_mesh.GetName() + " has no vertex count");
  std::vector<char> bytes(size);
  if (!file.Read(bytes.data(), size)) return Refuse("Error reading ngmesh file: " + m_mesh.GetName() + " cannot be read");
  const uint64_t vertexCount = ReadNgWord(bytes.data());
  const uint64_t positionEnd = kNgCountBytes + kNgPositionBytes * vertexCount;
  if (positionEnd > size) {
    return Refuse("Error reading ngmesh file: " + m_mesh.GetName() + " is shorter than its " +
                  std::to_string(vertexCount) + " vertices");
  }
  const size_t indexCount = (size - positionEnd) / kNgIndexBytes;
  std::vector<glm::vec3> positions(vertexCount);
  for (size_t v = 0; v < vertexCount; ++v) {
    float xyz[3];
    std::memcpy(xyz, bytes.data() + kNgCountBytes + kNgPositionBytes * v, kNgPositionBytes);
    positions[v] = glm::vec3(xyz[0], xyz[1], xyz[2]) * kNgPositionScale;
  }
  std::vector<uint32_t> indices(indexCount);
  if (indexCount > 0) std::memcpy(indices.data(), bytes.data() + positionEnd, indexCount * kNgIndexBytes);
  bytes = {};
  return StoreGeometry(positions, indices, {}, {}, {}) ||
         Refuse("Error reading ngmesh file: " + m_mesh.GetName() + ": " + Refusal());
}
