/*
 * Carries one triangle mesh between its forms: arrays decoded from a stored record, filled by an
 * importer or shared with an extraction result, then OpenGL buffers that can be read back into
 * arrays. A vertex is a run of 4-byte words, and whichever index array is set tells the index
 * width, the 16-bit one being looked at first. The collision mesh gets position and index lists of
 * its own and answers the ray and box queries, so the arrays can be dropped after the upload.
 * Counts, stride and bounds outlive the arrays.
 */
#include "foundation/meshset/surfacemesh.h"

#include <epoxy/gl.h>
#include <lz4.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "taskmanager/assemblythreads.h"
#include "foundation/meshset/mappedmeshbuffers.h"
#include "foundation/voxels/marchingcubes/extractedmesh.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtexture/nqtexture3d.h"
#include "nqframework/nqtexture/nqtexturemanager.h"

namespace {

constexpr int kSurfaceMaterialUnit = 10;
// What IntersectRay returns when nothing is hit, so callers can compare distances without a
// separate flag.
constexpr float kSurfaceNoHit = std::numeric_limits<float>::max();
// An LZ4 block grows at most about 255-fold when decoded: a raw size beyond
// that cannot come from the stored block, and is refused before anything
// of that size is allocated.
constexpr uint64_t kSurfaceLz4MaxRatio = 255;
// Added on top of the ratio as a margin for very short blocks: a 10-byte block may claim up to 10
// * 255 + 16 = 2566 bytes. This is only a bound on the allocation; DecodeSurfaceBlock checks the
// exact size.
constexpr uint64_t kSurfaceLz4Slack = 16;

bool SurfaceBlockCanHold(const std::vector<char>& block, int32_t rawSize) {
  return uint64_t(rawSize) <= uint64_t(block.size()) * kSurfaceLz4MaxRatio + kSurfaceLz4Slack;
}

// Decodes one LZ4 block to exactly `rawSize` bytes.
bool DecodeSurfaceBlock(const std::vector<char>& block, int32_t rawSize, void* destination) {
  // Nothing to decode, so the block is not looked at and may be empty.
  if (rawSize == 0) return true;
  if (block.empty() || block.size() > size_t(std::numeric_limits<int>::max())) return false;
  // LZ4 returns a negative number for a malformed block and the number of bytes written otherwise,
  // so the one comparison below catches both damaged and short data.
  const int decoded =
      LZ4_decompress_safe(block.data(), static_cast<char*>(destination), static_cast<int>(block.size()), rawSize);
  return decoded == rawSize;
}

template <typename Index>
bool SurfaceIndicesInRange(const Index* indices, int32_t count, int32_t vertexCount) {
  // Compared as 64-bit numbers: a 32-bit index of 2^31 or more stays large instead of turning
  // negative and passing.
  for (int32_t i = 0; i < count; ++i) {
    if (int64_t(indices[i]) >= vertexCount) return false;
  }
  return true;
}

// The stored record's sizes fit each other and the vertex format.
bool SurfaceRecordShapeIsValid(const MeshDataRecord& record) {
  const int32_t stride = record.vertexStride;
  // Strides count 4-byte words: 4 for position and packed normal, one more for a colour, two more
  // for texture coordinates. This check also comes before the divisions below, which need a stride
  // that is not zero.
  if (stride < 4 || stride > 7 || record.vertexByteCount < 0 || record.indexByteCount < 0) return false;
  if (record.vertexByteCount % (stride * 4) != 0) return false;
  if (record.indexSize != 2 && record.indexSize != 4) return false;
  if (record.indexByteCount % record.indexSize != 0) return false;
  if (!SurfaceBlockCanHold(record.vertexData, record.vertexByteCount) ||
      !SurfaceBlockCanHold(record.indexData, record.indexByteCount)) {
    return false;
  }
  const int32_t vertexCount = record.vertexByteCount / stride / 4;
  // The index width must be the one the vertex count calls for, the same rule by which
  // PrepareImport and SetFromGeneratedMesh choose it. A record without vertices must therefore
  // state 2-byte indices.
  return (record.indexSize == 2) == (vertexCount <= SurfaceMesh::kMaxShortIndexVertices);
}

struct SurfaceTextureFormat {
  GLint internalFormat;
  GLenum format;
  GLenum type;
};

// The 8-bit images are taken as sRGB, which OpenGL converts to linear when sampling; the 16-bit
// ones are sampled as stored. For any other type the format is left untouched and
// CreateMaterialTexture uses a substitute texture.
bool SurfaceTextureFormatOf(int32_t dataType, SurfaceTextureFormat& format) {
  switch (dataType) {
    case Raster::RGB8: format = {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE}; return true;
    case Raster::RGB16: format = {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT}; return true;
    case Raster::RGBA8: format = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case Raster::RGBA16: format = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT}; return true;
    default: return false;
  }
}

// Below this many elements a copy stays on its own thread.
constexpr size_t kParallelCopyElements = size_t{1} << 16;
constexpr size_t kStretchesPerThread = 4;

// Runs copy(first, last) over stretches of [0, count), on every core for a
// large count: an extracted mesh of millions of vertices is copied twice
// on its way to the screen.
template <typename Copy>
void CopyInStretches(size_t count, Copy copy) {
  // The copy may run on several threads at once, so it must write only the elements of its own
  // stretch.
  const size_t threads = AssemblyThreads::Count(0, count, kParallelCopyElements);
  AssemblyThreads::RunStretches(count, threads, [&](size_t, size_t first, size_t last) { copy(first, last); });
}

// A vertex's position mapped as TransformMeshVertices maps it.
glm::vec3 MappedPosition(const glm::mat4& transform, const MeshVertex& vertex) {
  return glm::vec3(transform * glm::vec4(vertex.x, vertex.y, vertex.z, 1.0f));
}

// Despite the name it also widens, and turns unsigned indices into the signed ones the collision
// mesh takes. Values are not checked: one that does not fit To is cut off silently, so the caller
// picks To by the vertex count.
template <typename To, typename From>
void NarrowIndices(To* to, const From* from, size_t count) {
  CopyInStretches(count, [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) to[i] = static_cast<To>(from[i]);
  });
}

}  // namespace

SurfaceMesh::SurfaceMesh(const MeshDataRecord& record, const std::string& name, const bool& cancel, bool collision)
    : m_name(name) {
  m_loaded = DecodeRecord(record, cancel);
  if (!m_loaded) {
    FreeCpuData();
    // With both counts at zero, Upload and FillMapped pass over a mesh that failed to load.
    m_vertexCount = m_indexCount = 0;
    return;
  }
  SetBoundingBox(record.bounds.first, record.bounds.second);
  BuildCollisionMesh(cancel || !collision);
}

SurfaceMesh::SurfaceMesh(const std::string& name) : m_name(name), m_label(name), m_new(true) {}

// The label is b as 16 hexadecimal digits, then a without padding: a = 31 and b = 2 give
// "0000000000000002-1f".
SurfaceMesh::SurfaceMesh(uint64_t a, const std::string& name, uint64_t b) : m_name(name), m_sourceA(a), m_sourceB(b) {
  char label[64];
  std::snprintf(label, sizeof(label), "%016" PRIx64 "-%" PRIx64, b, a);
  m_label = label;
}

SurfaceMesh::~SurfaceMesh() {
  if (m_collisionMesh) m_collisionMesh->Release();
  m_buffers.Release();
}

bool SurfaceMesh::DecodeRecord(const MeshDataRecord& record, const bool& cancel) {
  if (!SurfaceRecordShapeIsValid(record)) {
    LOG_ERROR("The stored mesh \"%s\" has inconsistent sizes (stride %d, %d vertex bytes, %d index bytes of %d).",
              m_name.c_str(), record.vertexStride, record.vertexByteCount, record.indexByteCount, record.indexSize);
    return false;
  }
  m_stride = record.vertexStride;
  // Colour is the only one-word extra, so an odd stride means colours: 5 is colour alone, 6
  // texture coordinates alone, 7 both.
  m_hasColors = m_stride % 2 == 1;
  m_hasTextureCoordinates = m_stride > 5;
  m_vertexCount = record.vertexByteCount / m_stride / 4;
  m_vertices.reset(new float[size_t(m_stride) * m_vertexCount]);
  // Cancelling is not a failure: the mesh still counts as loaded, but its vertex array is not
  // filled and there is no index array.
  if (cancel) return true;
  if (!DecodeSurfaceBlock(record.vertexData, record.vertexByteCount, m_vertices.get())) {
    LOG_ERROR("The stored vertices of the mesh \"%s\" do not decode to %d bytes.", m_name.c_str(),
              record.vertexByteCount);
    return false;
  }
  m_indexCount = record.indexByteCount / record.indexSize;
  void* indices = nullptr;
  if (record.indexSize == 2) {
    m_indices16.reset(new uint16_t[m_indexCount]);
    indices = m_indices16.get();
  } else {
    m_indices32.reset(new uint32_t[m_indexCount]);
    indices = m_indices32.get();
  }
  const bool decoded = DecodeSurfaceBlock(record.indexData, record.indexByteCount, indices);
  // Decoding to the right length does not prove the indices usable. One at or beyond the vertex
  // count would make the collision mesh or a draw read past the vertices.
  const bool inRange = decoded && (m_indices16 ? SurfaceIndicesInRange(m_indices16.get(), m_indexCount, m_vertexCount)
                                               : SurfaceIndicesInRange(m_indices32.get(), m_indexCount, m_vertexCount));
  if (!inRange) {
    LOG_ERROR("The stored indices of the mesh \"%s\" do not decode to %d indices below %d.", m_name.c_str(),
              m_indexCount, m_vertexCount);
  }
  return inRange;
}

// Empties the caller's list. The stride is in floats and must not be zero; the colour and texture
// coordinate flags are left for the caller to keep in step.
void SurfaceMesh::SetVertices(std::vector<float>& vertices, int stride) {
  m_stride = stride;
  m_vertexCount = static_cast<int32_t>(vertices.size() / size_t(stride));
  m_vertices.reset(new float[vertices.size()]);
  std::copy(vertices.begin(), vertices.end(), m_vertices.get());
  // Swapping with a temporary gives the memory back at once, which clear() would not.
  std::vector<float>().swap(vertices);
}

void SurfaceMesh::AllocateVertices(int count) {
  m_vertexCount = count;
  // Four floats a vertex, uninitialised until the caller writes them.
  m_vertices.reset(new float[size_t(4) * count]);
}

// Leaves a 16-bit array in place if there is one, and the rest of the class would then prefer that
// one; drop it with FreeCpuData first.
void SurfaceMesh::SetIndices32(std::vector<uint32_t>& indices) {
  m_indexCount = static_cast<int32_t>(indices.size());
  m_indices32.reset(new uint32_t[indices.size()]);
  std::copy(indices.begin(), indices.end(), m_indices32.get());
  std::vector<uint32_t>().swap(indices);
}

void SurfaceMesh::SetIndices16(std::vector<uint16_t>& indices) {
  m_indexCount = static_cast<int32_t>(indices.size());
  m_indices16.reset(new uint16_t[indices.size()]);
  std::copy(indices.begin(), indices.end(), m_indices16.get());
  std::vector<uint16_t>().swap(indices);
}

void SurfaceMesh::AllocateIndices32(int count) {
  m_indexCount = count;
  m_indices32.reset(new uint32_t[count]);
}

void SurfaceMesh::AllocateIndices16(int count) {
  m_indexCount = count;
  m_indices16.reset(new uint16_t[count]);
}

// Drops the old arrays and makes room for the indices only; the vertices come separately. The
// vertex count must be the final one, as it decides the index width here. With no indices, neither
// array exists and SetImportIndex must not be called.
void SurfaceMesh::PrepareImport(int32_t vertexCount, int32_t indexCount, bool hasColors, bool hasTextureCoordinates) {
  FreeCpuData();
  m_vertexCount = vertexCount;
  m_indexCount = indexCount;
  m_hasColors = hasColors;
  m_hasTextureCoordinates = hasTextureCoordinates;
  if (indexCount <= 0) return;
  if (vertexCount <= kMaxShortIndexVertices) {
    m_indices16.reset(new uint16_t[size_t(indexCount)]);
  } else {
    m_indices32.reset(new uint32_t[size_t(indexCount)]);
  }
}

void SurfaceMesh::SetImportIndex(size_t at, uint32_t index) {
  if (m_indices16) {
    // The cast loses nothing for an index below the vertex count given to PrepareImport, since the
    // 16-bit array is only made there for counts that fit. The position is not checked.
    m_indices16[at] = static_cast<uint16_t>(index);
  } else {
    m_indices32[at] = index;
  }
}

std::pair<glm::vec3, glm::vec3> SurfaceMesh::MapVerticesInPlace(ExtractedMesh& mesh, const glm::mat4& transform) {
  const size_t count = size_t(mesh.vertexCount);
  const size_t threads = AssemblyThreads::Count(0, count, kParallelCopyElements);
  // A few stretches a thread, so that a thread that starts late takes fewer.
  const size_t stretches = std::min(count, threads == 1 ? 1 : kStretchesPerThread * threads);
  // Each stretch grows a box of its own; the lowest and highest of them are
  // those of one pass.
  const std::pair<glm::vec3, glm::vec3> meshBox(glm::vec3(mesh.boundsMin[0], mesh.boundsMin[1], mesh.boundsMin[2]),
                                                glm::vec3(mesh.boundsMax[0], mesh.boundsMax[1], mesh.boundsMax[2]));
  // Without vertices there are no stretches; one entry is still made, and the result is then the
  // mesh's own bounds. Otherwise 8 threads give 32 stretches, or fewer for fewer vertices.
  std::vector<std::pair<glm::vec3, glm::vec3>> boxes(std::max<size_t>(stretches, 1), meshBox);
  const NormalMapping normals = NormalMappingOf(transform);
  AssemblyThreads::RunStretches(count, stretches, threads, [&](size_t s, size_t first, size_t last) {
    // The box grows in registers: the stretches' boxes share cache lines.
    std::pair<glm::vec3, glm::vec3> box = meshBox;
    for (size_t v = first; v < last; ++v) {
      MeshVertex& vertex = mesh.vertices[v];
      const glm::vec3 mapped = MappedPosition(transform, vertex);
      vertex.x = mapped.x;
      vertex.y = mapped.y;
      vertex.z = mapped.z;
      if (!normals.keeps) MapPackedNormal(normals.matrix, vertex.normal);
      box.first = glm::min(box.first, mapped);
      box.second = glm::max(box.second, mapped);
    }
    boxes[s] = box;
  });
  std::pair<glm::vec3, glm::vec3> box = meshBox;
  for (const auto& [low, high] : boxes) {
    box.first = glm::min(box.first, low);
    box.second = glm::max(box.second, high);
  }
  return box;
}

// Takes over the extraction result without copying its vertices. With a transform the result
// itself is changed, so every other holder of it sees the mapped vertices, and calling this twice
// on one result would map them twice.
void SurfaceMesh::SetFromGeneratedMesh(const std::shared_ptr<ExtractedMesh>& mesh, const bool& cancel,
                                       const glm::mat4* transform) {
  static_assert(sizeof(MeshVertex) == 4 * sizeof(float) && offsetof(MeshVertex, normal) == 3 * sizeof(float),
                "an extracted vertex is a stride-4 vertex");
  static_assert(std::is_same_v<MeshIndex, uint32_t>, "extracted indices are 32-bit indices");
  FreeCpuData();
  m_indexCount = static_cast<int32_t>(mesh->triangleCount * 3);
  m_vertexCount = static_cast<int32_t>(mesh->vertexCount);
  std::pair<glm::vec3, glm::vec3> box(glm::vec3(mesh->boundsMin[0], mesh->boundsMin[1], mesh->boundsMin[2]),
                                      glm::vec3(mesh->boundsMax[0], mesh->boundsMax[1], mesh->boundsMax[2]));
  // Has to come before the collision mesh is given its geometry below, which reads these same
  // vertices and must see them mapped.
  if (transform != nullptr) box = MapVerticesInPlace(*mesh, *transform);
  // An aliasing pointer: it points at the vertex array but owns the whole extraction result, which
  // therefore lives as long as this array is held.
  m_vertices = std::shared_ptr<float[]>(mesh, reinterpret_cast<float*>(mesh->vertices.data()));
  if (m_vertexCount <= kMaxShortIndexVertices) {
    m_indices16.reset(new uint16_t[m_indexCount]);
    NarrowIndices(m_indices16.get(), mesh->indices.get(), size_t(m_indexCount));
  } else {
    // Already the right width, so shared in the same way; only small meshes pay for a copy of
    // their indices.
    m_indices32 = std::shared_ptr<uint32_t[]>(mesh, mesh->indices.get());
  }
  SetBoundingBox(box.first, box.second);
  // A cancelled call still leaves complete arrays and bounds, but any earlier collision mesh stays
  // as it was.
  if (cancel) return;
  // The lists the tree needs come from the extraction result rather than
  // from this mesh's array pointers, which the saving may drop meanwhile.
  auto collision = std::make_unique<NQ::CollisionMesh>();
  // The function holds the extraction result by shared pointer, so it can run after this call has
  // returned and after FreeCpuData.
  collision->SetGeometryFrom(
      [mesh](std::vector<float>& positions, std::vector<int32_t>& indices) {
        positions.resize(3 * mesh->vertexCount);
        CopyInStretches(mesh->vertexCount, [&](size_t first, size_t last) {
          for (size_t v = first; v < last; ++v) {
            const MeshVertex& vertex = mesh->vertices[v];
            positions[3 * v] = vertex.x;
            positions[3 * v + 1] = vertex.y;
            positions[3 * v + 2] = vertex.z;
          }
        });
        indices.resize(3 * mesh->triangleCount);
        NarrowIndices(indices.data(), mesh->indices.get(), indices.size());
      },
      mesh->triangleCount, true);
  if (m_collisionMesh) m_collisionMesh->Release();
  m_collisionMesh = std::move(collision);
}

void SurfaceMesh::SetBoundingBox(const glm::vec3& min, const glm::vec3& max) {
  m_boxMin = min;
  m_boxMax = max;
  // Bounds (0,0,0) to (4,2,2) give the centre (2,1,1) and half extents (2,1,1), from which
  // UpdateViewMetrics works.
  m_centre = (max + min) * 0.5f;
  m_halfExtents = (max - min) * 0.5f;
}

void SurfaceMesh::GetBoundingBox(glm::vec3& min, glm::vec3& max) const {
  min = m_boxMin;
  max = m_boxMax;
}

// Gives up this mesh's hold only: arrays shared with an extraction result or handed to the buffers
// live on with their other owners. The counts and the stride stay, as DownloadFromGPU needs them
// to size new arrays.
void SurfaceMesh::FreeCpuData() {
  m_vertices.reset();
  m_indices32.reset();
  m_indices16.reset();
}

// Needs the vertices in memory; without them any existing collision mesh is kept.
void SurfaceMesh::BuildCollisionMesh(bool skip) {
  if (skip || !m_vertices) return;
  std::vector<float> positions(size_t(3) * m_vertexCount);
  CopyInStretches(size_t(m_vertexCount), [&](size_t first, size_t last) {
    // The position is the first three floats of a vertex at every stride, so the rest is stepped
    // over.
    for (size_t v = first; v < last; ++v) std::copy_n(m_vertices.get() + v * m_stride, 3, positions.begin() + 3 * v);
  });
  // Without an index array the list is empty, whatever m_indexCount says, so that nothing is read
  // through a null pointer.
  std::vector<int32_t> indices(m_indices16 || m_indices32 ? size_t(m_indexCount) : 0);
  if (m_indices16) NarrowIndices(indices.data(), m_indices16.get(), indices.size());
  if (m_indices32) NarrowIndices(indices.data(), m_indices32.get(), indices.size());
  auto collision = std::make_unique<NQ::CollisionMesh>();
  collision->SetGeometry(positions, indices);
  if (m_collisionMesh) m_collisionMesh->Release();
  m_collisionMesh = std::move(collision);
}

void SurfaceMesh::RebuildCollisionMesh() {
  // The old collision mesh goes first. If the arrays have been freed, the mesh ends up with none,
  // and IntersectRay and IsDisjointFromBox then answer as for a mesh without geometry.
  if (m_collisionMesh) m_collisionMesh->Release();
  m_collisionMesh.reset();
  BuildCollisionMesh(false);
}

// Needs the arrays in memory; with an empty mesh or freed vertices the buffers are left alone, but
// freeCpuCopies is still obeyed.
void SurfaceMesh::Upload(bool freeCpuCopies, bool /*unused*/) {
  if (m_vertexCount != 0 && m_indexCount != 0 && m_vertices) {
    m_buffers.Generate();
    // Owning pointers rather than plain ones, so that memory used directly as a store can outlive
    // FreeCpuData below.
    const std::shared_ptr<const void> indices = m_indices16 ? std::shared_ptr<const void>(m_indices16, m_indices16.get())
                                                            : std::shared_ptr<const void>(m_indices32, m_indices32.get());
    // On a software rasteriser the arrays themselves become the stores:
    // nothing is copied, and the memory is held once, not twice.
    if (!m_buffers.ShareStores(std::shared_ptr<const void>(m_vertices, m_vertices.get()), m_vertexCount, m_stride * 4,
                               indices, m_indexCount, m_indices16 ? 2 : 4)) {
      // The fallback when sharing is declined: the arrays are copied into the buffers.
      m_buffers.Upload(m_vertices.get(), m_vertexCount, m_stride * 4, indices.get(), m_indexCount,
                       m_indices16 ? 2 : 4);
    }
    m_buffers.Unbind();
  }
  if (freeCpuCopies) FreeCpuData();
}

// Changes nothing in the mesh. False means there was nothing to copy or the reserved buffers did
// not take it.
bool SurfaceMesh::FillMapped(MappedMeshBuffers& reserved) const {
  if (!m_vertices || m_vertexCount == 0 || m_indexCount == 0) return false;
  const int indexSize = m_indices16 ? 2 : 4;
  const void* indices = m_indices16 ? static_cast<const void*>(m_indices16.get()) : m_indices32.get();
  // Widened before multiplying: 100 million vertices of stride 7 are 2.8 billion bytes, more than
  // an int holds.
  return reserved.Fill(m_vertices.get(), size_t(m_vertexCount) * size_t(m_stride) * 4, indices,
                       size_t(m_indexCount) * size_t(indexSize), indexSize);
}

// Fills the reserved buffers only if that has not been done already. When Finish fails, the
// ordinary upload steps in, and that needs the arrays, so they must not be freed before this
// returns.
void SurfaceMesh::UploadMapped(MappedMeshBuffers& reserved) {
  if (!reserved.IsFilled()) FillMapped(reserved);
  if (!reserved.Finish(m_buffers, m_vertexCount, m_stride * 4, m_indexCount, m_indices16 ? 2 : 4)) Upload(false);
}

void SurfaceMesh::DownloadFromGPU(bool positionsAndNormalsOnly) {
  const int kept = positionsAndNormalsOnly ? 4 : m_stride;
  m_vertices.reset(new float[size_t(kept) * m_vertexCount]);
  if (kept < m_stride) {
    // The buffer interleaves all attributes, so whole vertices are read and the first four words
    // of each kept: at stride 7, seven floats a vertex are read and four stay.
    std::vector<float> whole(size_t(m_stride) * m_vertexCount);
    m_buffers.ReadVertices(whole.data(), m_vertexCount, m_stride);
    for (int32_t v = 0; v < m_vertexCount; ++v) {
      std::copy_n(whole.begin() + size_t(v) * m_stride, kept, m_vertices.get() + size_t(v) * kept);
    }
  } else {
    m_buffers.ReadVertices(m_vertices.get(), m_vertexCount, m_stride);
  }
  // The width is asked of the buffers, because the index arrays that would tell it may have been
  // freed.
  if (m_buffers.GetIndexSize() == 2) {
    m_indices16.reset(new uint16_t[m_indexCount]);
    m_buffers.ReadIndices(m_indices16.get(), m_indexCount);
  } else {
    m_indices32.reset(new uint32_t[m_indexCount]);
    m_buffers.ReadIndices(m_indices32.get(), m_indexCount);
  }
}

// The vertex buffer must be bound, as each attribute pointer refers to the buffer bound when it is
// set. The locations switched on are added to the list for Draw to switch off.
void SurfaceMesh::BindAttributes(NQ::Shader& shader, std::vector<int>& enabled) const {
  struct Attribute {
    int slot;
    GLint size;
    GLenum type;
    size_t offset;
    bool present;
  };
  // Offsets are in bytes: position 0 to 11, normal 12 to 15, then a colour word at 16 if there is
  // one. Texture coordinates follow, at 20 after a colour and at 16 without.
  const Attribute attributes[] = {
      {NQ::Shader::A_POS, 3, GL_FLOAT, 0, true},
      {NQ::Shader::A_NORMAL, 4, GL_BYTE, 12, true},
      {NQ::Shader::A_COLOR, 3, GL_UNSIGNED_BYTE, 16, m_hasColors},
      {NQ::Shader::A_UV, 2, GL_FLOAT, m_hasColors ? size_t(20) : size_t(16), m_hasTextureCoordinates},
  };
  for (const Attribute& attribute : attributes) {
    const GLint location = shader.m_standard[attribute.slot].location;
    // A location of -1 means the shader does not use the attribute.
    if (!attribute.present || location == -1) continue;
    glEnableVertexAttribArray(GLuint(location));
    // GL_FALSE leaves bytes unscaled: a normal component of 127 reaches the shader as 127.0, not
    // 1.0, and the shader has to allow for that.
    glVertexAttribPointer(GLuint(location), attribute.size, attribute.type, GL_FALSE, m_stride * 4,
                          reinterpret_cast<const void*>(attribute.offset));
    // Advances once per vertex, even if an instanced draw left another divisor at this location.
    glVertexAttribDivisor(GLuint(location), 0);
    enabled.push_back(location);
  }
}

// The shader must already be in use, since glUniform1f sets the uniform of the current program.
void SurfaceMesh::Draw(NQ::Shader* shader) {
  // On the screen now, so pickable: the tree's build may have the pool.
  if (m_collisionMesh) m_collisionMesh->StartHeldBuild();
  const NQ::UniformInfo materials = shader->GetUniformLocation("u_mtlCount");
  if (materials.location != -1) glUniform1f(materials.location, m_materialCount);
  m_buffers.Bind();
  const bool bindMaterial = m_hasTextureCoordinates && m_materialTexture;
  if (bindMaterial) m_materialTexture->Bind(kSurfaceMaterialUnit);
  std::vector<int> enabled;
  BindAttributes(*shader, enabled);
  m_buffers.DrawTriangles();
  if (bindMaterial) m_materialTexture->Unbind();
  // An array left enabled would be read by later draws that do not set it.
  for (auto location = enabled.rbegin(); location != enabled.rend(); ++location) {
    glDisableVertexAttribArray(GLuint(*location));
  }
  m_buffers.Unbind();
}

// The packed data is two 4-byte integers, the compressed and the raw length, then the image; a
// compressed length of -1 marks an image stored as it is. True only when the image has been filled
// completely.
bool SurfaceMesh::DecodeMaterialImage(const MeshTextureRecord& record, std::vector<uint8_t>& image) const {
  const std::vector<int8_t>& packed = record.packedData;
  if (packed.size() < 8 || record.size.x < 0 || record.size.y < 0 || record.size.z < 0) return false;
  int32_t compressed = 0;
  int32_t raw = 0;
  // Copied out byte by byte, as the data need not be aligned for an integer.
  std::memcpy(&compressed, packed.data(), 4);
  std::memcpy(&raw, packed.data() + 4, 4);
  // The stored bytes are a raster's: rows padded to 4 bytes. A size whose
  // length does not fit gives 0.
  const uint64_t expected = Raster::GetLengthFor(static_cast<Raster::DataType>(record.dataType), record.size);
  const bool empty = record.size.x == 0 || record.size.y == 0 || record.size.z == 0;
  // The raw length must match the dimensions, because glTexImage3D later reads as many bytes as
  // those call for: an RGB8 image of 3 by 2 by 1 has rows of 9 bytes padded to 12, so 24. An
  // expected length of 0 is accepted only if a dimension really is 0.
  if (raw < 0 || uint64_t(raw) != expected || (expected == 0 && !empty)) return false;
  const char* payload = reinterpret_cast<const char*>(packed.data()) + 8;
  const size_t payloadBytes = packed.size() - 8;
  image.resize(size_t(raw));
  if (compressed == -1) {
    // A longer payload is accepted and the surplus ignored; a shorter one would be read past its
    // end.
    if (payloadBytes < size_t(raw)) return false;
    std::memcpy(image.data(), payload, size_t(raw));
    Log(0, "texture image loaded");
    return true;
  }
  if (compressed < 0 || size_t(compressed) > payloadBytes) return false;
  if (LZ4_decompress_safe(payload, reinterpret_cast<char*>(image.data()), compressed, raw) != raw) return false;
  Log(0, "texture image decompressed");
  return true;
}

void SurfaceMesh::CreateMaterialTexture(const MeshTextureRecord& record) {
  SurfaceTextureFormat format{};
  const bool known = SurfaceTextureFormatOf(record.dataType, format);
  std::vector<uint8_t> image;
  // An unknown type is not decoded, as its substitute texture needs no image.
  if (record.packedData.empty() || (known && !DecodeMaterialImage(record, image))) {
    Log(0, "texture image not found, rendering without material");
    // Makes Draw skip the material and BindAttributes skip the coordinates. The stride does not
    // change, so the vertices are still read correctly.
    m_hasTextureCoordinates = false;
    return;
  }
  Log(0, "creating texture image for %s", m_name.c_str());
  if (!known) {
    m_materialTexture = NQ::TextureManager::GetInstance().GetTexture("noise.pvr", false);
    m_materialCount = 1.0f;
    return;
  }
  m_materialTexture = NQ::Texture3D::Create();
  m_materialTexture->Bind(0);
  // Materials are stacked as the depth layers of one 3D texture, so the depth is their number.
  m_materialCount = float(record.size.z);
  // Rows as the raster pads them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage3D(GL_TEXTURE_3D, 0, format.internalFormat, record.size.x, record.size.y, record.size.z, 0,
               format.format, format.type, image.data());
  // The default minifying filter expects mipmaps; with only level 0 filled, the texture would be
  // incomplete without this.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  m_materialTexture->Unbind();
  Log(0, "texture created");
}

// Both meshes then hold the same texture object. The flags are copied too, so both need the same
// vertex layout: BindAttributes works out the texture coordinate offset from m_hasColors.
void SurfaceMesh::ShareMaterialTexture(const std::shared_ptr<SurfaceMesh>& other) {
  m_materialTexture = other->m_materialTexture;
  m_materialCount = other->m_materialCount;
  m_hasColors = other->m_hasColors;
  m_hasTextureCoordinates = other->m_hasTextureCoordinates;
}

float SurfaceMesh::IntersectRay(const glm::vec3& origin, const glm::vec3& direction,
                                const NQ::CollisionMesh::HitFilter& accept) const {
  float distance = kSurfaceNoHit;
  if (m_collisionMesh) m_collisionMesh->RayIntersect(origin, direction, distance, accept);
  return distance;
}

// A mesh without a collision mesh counts as disjoint from every box.
bool SurfaceMesh::IsDisjointFromBox(const glm::vec3& corner, const glm::vec3& oppositeCorner) const {
  return !m_collisionMesh || m_collisionMesh->BoxIsEmpty(corner, oppositeCorner);
}

// The viewer is given in the mesh's own coordinates, as it is compared with the untransformed
// centre; only the world box uses the model matrix.
void SurfaceMesh::UpdateViewMetrics(const glm::vec3& viewer, const glm::mat4& model) {
  const glm::vec3 offset = viewer - m_centre;
  m_centreDistanceSquared = glm::dot(offset, offset);
  // How far the viewer lies beyond the box on each axis, 0 within it. Half extents (2,1,1) and an
  // offset of (5,0,3) leave (3,0,2), a squared distance of 13; inside the box it is 0.
  const glm::vec3 outside = glm::max(glm::abs(offset) - m_halfExtents, glm::vec3(0.0f));
  m_boxDistanceSquared = glm::dot(outside, outside);
  const glm::vec3 centre = glm::vec3(model * glm::vec4(m_centre, 1.0f));
  glm::vec3 extent(0.0f);
  for (int row = 0; row < 3; ++row) {
    // Absolute values give the half size of the axis-aligned box around the transformed one
    // without mapping eight corners: a quarter turn about z makes (2,1,1) into (1,2,1). glm
    // indexes the column first.
    for (int column = 0; column < 3; ++column) extent[row] += std::abs(model[column][row]) * m_halfExtents[column];
  }
  m_worldBoxMin = centre - extent;
  m_worldBoxMax = centre + extent;
}

// As of the last UpdateViewMetrics; SetBoundingBox alone does not refresh it.
void SurfaceMesh::GetWorldBoundingBox(glm::vec3& min, glm::vec3& max) const {
  min = m_worldBoxMin;
  max = m_worldBoxMax;
}
