#include "foundation/meshset/ngmeshreader.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqlog.h"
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
    : m_mesh(mesh), m_db(db), m_meshFolder(meshFolder) {}

void NgMeshReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  const size_t size = file.Valid() ? file.GetSize() : 0;
  std::vector<char> bytes(size);
  if (size < kNgCountBytes || !file.Read(bytes.data(), size)) {
    LOG_WARNING("Error reading ngmesh file: %s", m_mesh.GetName().c_str());
    return;
  }
  const uint64_t vertexCount = ReadNgWord(bytes.data());
  const uint64_t positionEnd = kNgCountBytes + kNgPositionBytes * vertexCount;
  // A count larger than the file would otherwise give a negative index
  // count; an index at or past n would reach beyond the vertex buffer.
  if (positionEnd > size || (size - positionEnd) / kNgIndexBytes > uint64_t(INT32_MAX)) {
    LOG_WARNING("Error reading ngmesh file: %s", m_mesh.GetName().c_str());
    return;
  }
  const size_t indexCount = (size - positionEnd) / kNgIndexBytes;
  std::vector<glm::vec3> positions(vertexCount);
  for (size_t v = 0; v < vertexCount; ++v) {
    float xyz[3];
    std::memcpy(xyz, bytes.data() + kNgCountBytes + kNgPositionBytes * v, kNgPositionBytes);
    positions[v] = glm::vec3(xyz[0], xyz[1], xyz[2]) * kNgPositionScale;
  }
  const char* indices = bytes.data() + positionEnd;
  for (size_t i = 0; i < indexCount; ++i) {
    if (ReadNgWord(indices + kNgIndexBytes * i) >= vertexCount) {
      LOG_WARNING("Error reading ngmesh file: %s", m_mesh.GetName().c_str());
      return;
    }
  }
  m_mesh.PrepareImport(int32_t(vertexCount), int32_t(indexCount), false, false);
  for (size_t i = 0; i < indexCount; ++i) m_mesh.SetImportIndex(i, ReadNgWord(indices + kNgIndexBytes * i));
  m_mesh.StoreMetaAndBounds(m_db, m_meshFolder, positions, {}, {}, {});
  m_mesh.FreeCpuData();
}
