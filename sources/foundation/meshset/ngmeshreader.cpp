#include "foundation/meshset/ngmeshreader.h"

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "misc/memorybudget.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// The fragment format stores positions in eighths of the mesh's units.
constexpr float kNgPositionScale = 0.125f;
constexpr size_t kNgCountBytes = 4;
constexpr size_t kNgPositionBytes = 12;
constexpr size_t kNgIndexBytes = 4;
// Positions are read straight into the vectors the mesh is stored from.
static_assert(sizeof(glm::vec3) == kNgPositionBytes);

}  // namespace

NgMeshReader::NgMeshReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool NgMeshReader::RefuseFile(const std::string& cause) {
  return Refuse("Error reading ngmesh file: " + m_mesh.GetName() + cause);
}

bool NgMeshReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return RefuseFile(" cannot be opened");
  const size_t size = file.GetSize();
  // The positions and indices read take the file's size again, so its size
  // is judged before anything is allocated for it.
  if (size > MemoryBudget::Bytes()) return RefuseFile(" is larger than the memory a model may take");
  if (size < kNgCountBytes) return RefuseFile(" has no vertex count");
  uint32_t vertexCount = 0;
  if (!file.ReadUInt(vertexCount)) return RefuseFile(" cannot be read");
  const uint64_t positionEnd = kNgCountBytes + kNgPositionBytes * uint64_t(vertexCount);
  if (positionEnd > size) return RefuseFile(" is shorter than its " + std::to_string(vertexCount) + " vertices");
  // The indices run to the file's end: bytes that make no whole triangle
  // are a file cut short (or grown), not one to store in part.
  const uint64_t indexBytes = size - positionEnd;
  if (indexBytes % (3 * kNgIndexBytes) != 0) {
    return RefuseFile(": its " + std::to_string(indexBytes) + " bytes of indices after its " +
                      std::to_string(vertexCount) + " vertices make no whole number of triangles");
  }
  std::vector<glm::vec3> positions(vertexCount);
  std::vector<uint32_t> indices(indexBytes / kNgIndexBytes);
  if (!file.Read(reinterpret_cast<char*>(positions.data()), kNgPositionBytes * positions.size()) ||
      !file.Read(reinterpret_cast<char*>(indices.data()), kNgIndexBytes * indices.size())) {
    return RefuseFile(" cannot be read");
  }
  for (glm::vec3& position : positions) position *= kNgPositionScale;
  return StoreGeometry(positions, indices, {}, {}, {}) || RefuseFile(": " + Refusal());
}
