// SurfaceMesh's stored form: the geometry and material files and the mesh
// entries of the project database.
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>

#include "foundation/meshset/parallellz4block.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"

namespace {

constexpr int kSurfaceGeometryCompressionLevel = 9;
constexpr float kSurfaceBakedBoxLimit = std::numeric_limits<float>::max();

// Each block is one LZ4 block at level 9, compressed in chunks on several
// threads: at one thread a block took as long as reading the mesh file did.
std::vector<char> CompressSurfaceBlock(const void* bytes, size_t size) {
  return ParallelLz4Block::Compress(bytes, size, kSurfaceGeometryCompressionLevel);
}

// Callers start from an inverted box, so that the first position sets both corners.
void ExtendSurfaceBox(const float* position, glm::vec3& boxMin, glm::vec3& boxMax) {
  const glm::vec3 p(position[0], position[1], position[2]);
  boxMin = glm::min(boxMin, p);
  boxMax = glm::max(boxMax, p);
}

// Takes a component from -1 to 1, which stays within -127 to 127. It rounds down, not towards
// zero: 0.5 gives 63 and -0.5 gives -64.
int8_t PackSurfaceNormal(float component) { return static_cast<int8_t>(std::floor(component * 127.0f)); }

// The meta entry holds vertices and triangles, not indices: 12 indices are stored as 4. Both
// callers come here only once the geometry file is written, so a failed write leaves these entries
// alone.
void WriteSurfaceMeta(ProjectIO::DBAccessor& db, const std::string& name, const glm::vec3& boxMin,
                      const glm::vec3& boxMax, int32_t vertexCount, int32_t indexCount) {
  db.DeleteExperimentKey("meshBoundingBoxes::" + name);
  db.PutExperimentValue("meshBoundingBoxes::" + name, NQSerialisation::Box{boxMin, boxMax});
  db.PutExperimentValue("meshMeta::" + name, glm::ivec2(vertexCount, indexCount / 3));
}

}  // namespace

// `vertices` may be a baked copy in place of the mesh's own array, but it must hold m_vertexCount
// vertices of `stride` words; the indices come from the mesh. The array has to stay alive and
// unchanged during the call, because another thread reads it.
MeshDataRecord SurfaceMesh::MakeRecord(const float* vertices, int stride, const glm::vec3& boxMin,
                                       const glm::vec3& boxMax) const {
  MeshDataRecord record;
  const size_t vertexBytes = size_t(stride) * 4 * m_vertexCount;
  // The two blocks are compressed at once, so that a small one does not
  // wait for the other.
  std::future<std::vector<char>> vertexData =
      std::async(std::launch::async, [vertices, vertexBytes] { return CompressSurfaceBlock(vertices, vertexBytes); });
  record.vertexByteCount = static_cast<int32_t>(vertexBytes);
  record.vertexStride = stride;
  // The vertex count alone decides the stored width, whichever index array the mesh holds, because
  // DecodeRecord accepts only an element size that fits the count.
  const bool shortIndices = m_vertexCount <= kMaxShortIndexVertices;
  std::vector<uint16_t> narrowed;
  const void* indices = shortIndices ? static_cast<const void*>(m_indices16.get()) : m_indices32.get();
  // A small mesh may still hold 32-bit indices. Narrowing loses nothing, as valid indices lie
  // below a vertex count of at most 65535. The copy is declared outside this block so that it
  // outlives the compression below.
  if (shortIndices && !m_indices16 && m_indices32) {
    narrowed.assign(m_indices32.get(), m_indices32.get() + m_indexCount);
    indices = narrowed.data();
  }
  record.indexSize = shortIndices ? 2 : 4;
  record.indexByteCount = m_indexCount * record.indexSize;
  record.indexData = CompressSurfaceBlock(indices, size_t(record.indexByteCount));
  // Waits for the vertex block, and rethrows here whatever its compression threw.
  record.vertexData = vertexData.get();
  record.bounds = NQSerialisation::Box{boxMin, boxMax};
  return record;
}

// Leaves the mesh's own array untouched, since the buffers may draw from it. Words after the
// normal, such as colour and texture coordinates, are carried over by the initial copy. The
// incoming box values are ignored and replaced.
std::vector<float> SurfaceMesh::BakedVertices(const glm::mat4& bake, glm::vec3& boxMin, glm::vec3& boxMax) const {
  std::vector<float> baked(m_vertices.get(), m_vertices.get() + size_t(m_stride) * m_vertexCount);
  boxMin = glm::vec3(kSurfaceBakedBoxLimit);
  boxMax = glm::vec3(-kSurfaceBakedBoxLimit);
  // The upper 3x3 part leaves out the translation, which must not affect directions; a uniform
  // scale in it is undone by the normalisation below.
  const glm::mat3 rotation(bake);
  for (int32_t v = 0; v < m_vertexCount; ++v) {
    float* vertex = baked.data() + size_t(v) * m_stride;
    const glm::vec4 position = bake * glm::vec4(vertex[0], vertex[1], vertex[2], 1.0f);
    // Twelve bytes cover x, y and z only; a sixteen-byte copy would overwrite the packed normal
    // with w.
    std::memcpy(vertex, &position, 12);
    int8_t* packed = reinterpret_cast<int8_t*>(vertex + 3);
    const glm::vec3 turned = rotation * glm::vec3(packed[0], packed[1], packed[2]);
    // A zero normal stays zero, as normalising it would give NaN. Others return to length 127:
    // under a scale of 2, (0, 0, 127) first becomes (0, 0, 254). Only three bytes are written
    // back, so the material byte and its paint mark survive.
    const glm::vec3 normal = glm::length(turned) > 0.0f ? glm::normalize(turned) * 127.0f : glm::vec3(0.0f);
    for (int axis = 0; axis < 3; ++axis) packed[axis] = static_cast<int8_t>(normal[axis]);
    ExtendSurfaceBox(vertex, boxMin, boxMax);
  }
  return baked;
}

bool SurfaceMesh::SaveToDB(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder, const glm::vec3& boxMin,
                           const glm::vec3& boxMax, const glm::vec3& colour, const glm::mat4& bake) {
  if (!MeshRecordStore::IsValidMeshName(m_name, "Saving a mesh")) return false;
  // The CPU copy may have been freed after an upload. A mesh without vertices passes this check.
  if (!m_vertices && m_vertexCount > 0) {
    LOG_ERROR("Saving the mesh \"%s\": its vertices are not in memory.", m_name.c_str());
    return false;
  }
  glm::vec3 storedMin = boxMin;
  glm::vec3 storedMax = boxMax;
  std::vector<float> baked;
  // For an identity `bake` the array is used without a copy and the caller's box is stored as
  // given. Otherwise BakedVertices replaces that box with one measured from the transformed
  // positions.
  if (bake != glm::mat4(1.0f)) baked = BakedVertices(bake, storedMin, storedMax);
  const MeshDataRecord record = MakeRecord(baked.empty() ? m_vertices.get() : baked.data(), m_stride, storedMin, storedMax);
  MeshRecordStore store(db, meshFolder);
  // The file goes first: if it fails, the database entries, the legacy one included, are still as
  // they were.
  if (!store.WriteGeometryFile(m_name, record)) return false;
  db.DeleteExperimentKey("meshes::" + m_name);
  WriteSurfaceMeta(db, m_name, storedMin, storedMax, m_vertexCount, m_indexCount);
  db.PutExperimentValue("meshColors::" + m_name, colour);
  if (m_transform != glm::mat4(1.0f)) db.PutExperimentValue("meshTransform::" + m_name, m_transform);
  return true;
}

bool SurfaceMesh::Save(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder, const glm::vec3& colour,
                       const glm::mat4& bake) {
  return SaveToDB(db, meshFolder, m_boxMin, m_boxMax, colour, bake);
}

// Bakes the alignment into the mesh itself, then stores it with an identity `bake` so that it is
// not applied a second time. Memory changes before the storing, so after a false from SaveToDB the
// mesh is already aligned.
bool SurfaceMesh::SaveAligned(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder,
                              const glm::vec3& colour, const glm::mat4& alignment) {
  if (!m_vertices && m_vertexCount > 0) {
    LOG_ERROR("Aligning the mesh \"%s\": its vertices are not in memory.", m_name.c_str());
    return false;
  }
  glm::vec3 boxMin(0.0f);
  glm::vec3 boxMax(0.0f);
  const std::vector<float> aligned = BakedVertices(alignment, boxMin, boxMax);
  // Into a new array: the one in use may be the store the buffers draw
  // from until the caller uploads again.
  m_vertices.reset(new float[aligned.size()]);
  std::copy(aligned.begin(), aligned.end(), m_vertices.get());
  SetBoundingBox(boxMin, boxMax);
  // The transform has to be reset before SaveToDB, which would otherwise store the old one beside
  // the aligned vertices.
  m_transform = glm::mat4(1.0f);
  return SaveToDB(db, meshFolder, boxMin, boxMax, colour, glm::mat4(1.0f));
}

// Relies on the counts, flags and index array set up through PrepareImport and SetImportIndex.
bool SurfaceMesh::StoreMetaAndBounds(ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder,
                                     const std::vector<glm::vec3>& positions, const std::vector<uint8_t>& colours,
                                     const std::vector<float>& uvs, const std::vector<uint8_t>& materials) {
  if (!MeshRecordStore::IsValidMeshName(m_name, "Storing a mesh")) return false;
  const size_t count = size_t(m_vertexCount);
  // Longer arrays are accepted and their excess ignored; 100 vertices need 300 colour bytes and
  // 200 texture coordinates. An empty `materials` is allowed and means layer 0 throughout.
  if (positions.size() < count || (m_hasColors && colours.size() < 3 * count) ||
      (m_hasTextureCoordinates && uvs.size() < 2 * count) || (!materials.empty() && materials.size() < count)) {
    LOG_ERROR("Storing the mesh \"%s\": its arrays are shorter than its %d vertices.", m_name.c_str(), m_vertexCount);
    return false;
  }
  // In double: a face of coordinates near the float range has a cross
  // product beyond it, whose direction would come out as NaN.
  std::vector<glm::dvec3> normals(count, glm::dvec3(0.0));
  for (int32_t i = 0; i + 2 < m_indexCount; i += 3) {
    const uint32_t corner[3] = {m_indices16 ? m_indices16[i] : m_indices32[i],
                                m_indices16 ? m_indices16[i + 1] : m_indices32[i + 1],
                                m_indices16 ? m_indices16[i + 2] : m_indices32[i + 2]};
    // A triangle with a corner out of range adds to no normal; using it would read past
    // `positions`.
    if (corner[0] >= count || corner[1] >= count || corner[2] >= count) continue;
    const glm::dvec3 a(positions[corner[0]]);
    // The cross product is left unnormalised, so its length, twice the triangle's area, makes
    // larger faces weigh more in a shared vertex's normal. Corners (0,0,0), (1,0,0), (0,1,0) give
    // (0,0,1): counter-clockwise faces point at the viewer.
    const glm::dvec3 face = glm::cross(a - glm::dvec3(positions[corner[1]]), a - glm::dvec3(positions[corner[2]]));
    for (const uint32_t c : corner) normals[c] += face;
  }
  // Must agree with the offsets written below: with colours and texture coordinates the stride is
  // 7, colour is word 4 and the coordinates are words 5 and 6; without colours they move to words
  // 4 and 5.
  const int stride = 4 + (m_hasColors ? 1 : 0) + (m_hasTextureCoordinates ? 2 : 0);
  m_vertices.reset(new float[size_t(stride) * count]);
  glm::vec3 boxMin(1.0e12f);
  glm::vec3 boxMax(-1.0e24f);
  for (size_t v = 0; v < count; ++v) {
    float* vertex = m_vertices.get() + v * stride;
    std::memcpy(vertex, &positions[v], 12);
    const uint8_t material = materials.empty() ? 0 : materials[v];
    // A vertex that no face uses, or whose faces cancel out, gets a zero normal instead of NaN.
    const glm::vec3 normal = glm::length(normals[v]) > 0.0 ? glm::vec3(glm::normalize(normals[v])) : glm::vec3(0.0f);
    const int8_t packed[4] = {PackSurfaceNormal(normal.x), PackSurfaceNormal(normal.y), PackSurfaceNormal(normal.z),
                              static_cast<int8_t>(material)};
    std::memcpy(vertex + 3, packed, 4);
    if (m_hasColors) {
      const uint8_t rgb[4] = {colours[3 * v], colours[3 * v + 1], colours[3 * v + 2], material};
      std::memcpy(vertex + 4, rgb, 4);
    }
    if (m_hasTextureCoordinates) std::memcpy(vertex + (m_hasColors ? 5 : 4), &uvs[2 * v], 8);
    ExtendSurfaceBox(vertex, boxMin, boxMax);
  }
  const MeshDataRecord record = MakeRecord(m_vertices.get(), stride, boxMin, boxMax);
  MeshRecordStore store(db, meshFolder);
  if (!store.WriteGeometryFile(m_name, record)) return false;
  WriteSurfaceMeta(db, m_name, boxMin, boxMax, m_vertexCount, m_indexCount);
  return true;
}

// Packs the texture as two 32-bit integers, the compressed and the raw length, followed by the
// payload.
bool SurfaceMesh::SaveMaterials(const Raster& texture, ProjectIO::DBAccessor& db,
                                const boost::filesystem::path& meshFolder) {
  if (!MeshRecordStore::IsValidMeshName(m_name, "Saving a mesh material")) return false;
  // The stored header gives the texture's length in 32 signed bits.
  if (texture.GetLength() > uint64_t(std::numeric_limits<int32_t>::max())) {
    LOG_ERROR("Saving the material of mesh \"%s\": its texture of %llu bytes is too large to store.", m_name.c_str(),
              static_cast<unsigned long long>(texture.GetLength()));
    return false;
  }
  const int32_t raw = static_cast<int32_t>(texture.GetLength());
  const char* bytes = reinterpret_cast<const char*>(texture.GetData());
  // LZ4 gives a bound of 0 for inputs above its own limit, which is slightly below 2^31 - 1. The
  // compression then returns 0 and the texture is stored raw.
  std::vector<char> block(size_t(LZ4_compressBound(raw)));
  const int compressed = LZ4_compress_default(bytes, block.data(), raw, static_cast<int>(block.size()));
  const bool shrinks = compressed > 0 && compressed < raw;
  // A first value of -1 marks a raw payload. 1000 bytes that shrink to 400 give {400, 1000} and
  // 408 packed bytes; if they do not shrink, {-1, 1000} and 1008. Equal length counts as not
  // shrinking.
  const int32_t header[2] = {shrinks ? compressed : -1, raw};
  MeshTextureRecord record;
  record.dataType = texture.GetDataType();
  record.size = texture.GetSize();
  const char* payload = shrinks ? block.data() : bytes;
  const size_t payloadBytes = static_cast<size_t>(shrinks ? compressed : raw);
  record.packedData.resize(sizeof header + payloadBytes);
  std::memcpy(record.packedData.data(), header, sizeof header);
  std::memcpy(record.packedData.data() + sizeof header, payload, payloadBytes);
  Log(0, "%s", shrinks ? "Material texture compressed" : "Compression not required");
  if (!MeshRecordStore(db, meshFolder).WriteMaterialFile(m_name, record)) return false;
  Log(0, "All materials saved in project data.");
  return true;
}
