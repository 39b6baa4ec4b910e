#include "nqframework/nqscene/nqvertexbuffers.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/renderstats.h"
#include "misc/hugepages.h"

namespace NQ {

namespace {

constexpr GLsizeiptr kColorBytes = 16;
constexpr GLsizeiptr kMatrixBytes = 64;
// What a store of our memory starts on and is sized by a multiple of: a
// page for GL, a huge page for the advice.
constexpr size_t kClientStoreAlignment = size_t{2} << 20;

void FillTextureBuffer(GLenum unit, GLuint texture, GLuint buffer, const void* data, GLsizeiptr bytes) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  glBindBuffer(GL_TEXTURE_BUFFER, buffer);
  glBufferData(GL_TEXTURE_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

void ReadBuffer(GLenum target, GLuint buffer, void* destination, GLsizeiptr bytes) {
  glBindBuffer(target, buffer);
  if (bytes > 0) glGetBufferSubData(target, 0, bytes, destination);
  glBindBuffer(target, 0);
}

// A software rasteriser zeroes a new store on the calling thread (on
// llvmpipe about 0.8 ms a MB, most of it the fresh pages' faults); memory
// of ours handed over as the store (GL_AMD_pinned_memory) is not touched
// until its fillers write it, on every core. A graphics card keeps its own
// store: it draws faster from its memory than from ours.
bool UsesClientStores() { return CheckExtension("GL_AMD_pinned_memory") && HasSoftwareRasteriser(); }

// Page-aligned memory of at least `bytes`, advised onto huge pages; null
// when the allocation fails.
std::shared_ptr<void> AllocateClientStore(size_t bytes) {
  const size_t rounded = (bytes + kClientStoreAlignment - 1) / kClientStoreAlignment * kClientStoreAlignment;
  void* memory = std::aligned_alloc(kClientStoreAlignment, rounded);
  if (memory == nullptr) return nullptr;
  AdviseHugePages(memory, rounded);
  return std::shared_ptr<void>(memory, std::free);
}

// Makes `memory` the store of `buffer`, bound to `target`.
void GiveClientStore(GLenum target, GLuint buffer, const void* memory, size_t bytes) {
  glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, buffer);
  glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, GLsizeiptr(bytes), memory, GL_STATIC_DRAW);
  glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
  glBindBuffer(target, buffer);
}

// The bound buffer's store made anew, uninitialised, and mapped for
// writing; null when GL refuses the mapping. `client` holds the store's
// memory when it is ours.
void* MapNewStore(GLenum target, GLuint buffer, size_t bytes, std::shared_ptr<const void>& client) {
  glBindBuffer(target, buffer);
  std::shared_ptr<void> memory = bytes != 0 && UsesClientStores() ? AllocateClientStore(bytes) : nullptr;
  client = memory;
  if (memory != nullptr) {
    GiveClientStore(target, buffer, memory.get(), bytes);
  } else {
    glBufferData(target, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
  }
  if (bytes == 0) return nullptr;
  return glMapBufferRange(target, 0, GLsizeiptr(bytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

bool UnmapStore(GLenum target, GLuint buffer) {
  glBindBuffer(target, buffer);
  return glUnmapBuffer(target) == GL_TRUE;
}

}  // namespace

void VertexBuffers::Generate() {
  if (m_vertexBuffer != 0) Release();
  GLuint pair[2] = {};
  glGenBuffers(2, pair);
  m_vertexBuffer = pair[0];
  m_indexBuffer = pair[1];
  glGenBuffers(2, pair);
  m_colorBuffer = pair[0];
  m_matrixBuffer = pair[1];
}

void VertexBuffers::GenerateTextures() {
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  m_colorTexture = textures[0];
  m_matrixTexture = textures[1];
}

void VertexBuffers::TakeCounts(int vertexCount, int vertexSize, int indexCount, int indexSize) {
  if (indexSize == 2) m_indexType = GL_UNSIGNED_SHORT;
  if (indexSize == 4) m_indexType = GL_UNSIGNED_INT;
  m_vertexCount = vertexCount;
  m_indexCount = indexCount;
  m_vertexSize = vertexSize;
}

void VertexBuffers::Upload(const void* vertices, int vertexCount, int vertexSize, const void* indices,
                           int indexCount, int indexSize) {
  TakeCounts(vertexCount, vertexSize, indexCount, indexSize);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount) * vertexSize, vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount) * GetIndexSize(), indices, GL_STATIC_DRAW);
  Unbind();
  // The driver's stores replaced ours.
  m_clientVertices = m_clientIndices = nullptr;
  m_sharedStores = false;
}

bool VertexBuffers::MapNewStores(size_t vertexBytes, size_t indexBytes, void*& vertices, void*& indices) {
  m_sharedStores = false;
  vertices = MapNewStore(GL_ARRAY_BUFFER, m_vertexBuffer, vertexBytes, m_clientVertices);
  indices = vertices != nullptr ? MapNewStore(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, indexBytes, m_clientIndices)
                                : nullptr;
  if (vertices != nullptr && indices == nullptr) {
    UnmapStore(GL_ARRAY_BUFFER, m_vertexBuffer);
    vertices = nullptr;
  }
  Unbind();
  return vertices != nullptr;
}

bool VertexBuffers::UnmapStores(int vertexCount, int vertexSize, int indexCount, int indexSize) {
  const bool verticesKept = UnmapStore(GL_ARRAY_BUFFER, m_vertexBuffer);
  const bool indicesKept = UnmapStore(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  Unbind();
  if (!verticesKept || !indicesKept) return false;
  TakeCounts(vertexCount, vertexSize, indexCount, indexSize);
  return true;
}

bool VertexBuffers::ShareStores(std::shared_ptr<const void> vertices, int vertexCount, int vertexSize,
                                std::shared_ptr<const void> indices, int indexCount, int indexSize) {
  if (vertices == nullptr || indices == nullptr || vertexCount <= 0 || indexCount <= 0 || !CanShareStores()) {
    return false;
  }
  TakeCounts(vertexCount, vertexSize, indexCount, indexSize);
  GiveClientStore(GL_ARRAY_BUFFER, m_vertexBuffer, vertices.get(), size_t(vertexCount) * size_t(vertexSize));
  GiveClientStore(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, indices.get(), size_t(indexCount) * size_t(GetIndexSize()));
  Unbind();
  m_clientVertices = std::move(vertices);
  m_clientIndices = std::move(indices);
  m_sharedStores = true;
  return true;
}

bool VertexBuffers::CanShareStores() { return UsesClientStores(); }

void VertexBuffers::SeparateVertexStore() {
  if (!m_sharedStores || m_clientVertices == nullptr) return;
  // Under a new name: data given again to the same name may be copied into
  // the store it has, which is the shared memory.
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertexCount) * m_vertexSize, m_clientVertices.get(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &m_vertexBuffer);
  m_vertexBuffer = buffer;
  m_clientVertices = nullptr;
}

void VertexBuffers::Bind() {
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
}

void VertexBuffers::Unbind() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VertexBuffers::BindColorBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, m_colorBuffer); }

void VertexBuffers::BindMatrixBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, m_matrixBuffer); }

void VertexBuffers::UnbindTextureBuffer() { glBindBuffer(GL_TEXTURE_BUFFER, 0); }

void VertexBuffers::UploadInstanceColors(const void* colors, int count) {
  FillTextureBuffer(GL_TEXTURE0, m_colorTexture, m_colorBuffer, colors, kColorBytes * count);
}

void VertexBuffers::UploadInstanceMatrices(const void* matrices, int count) {
  m_instanceCount = count;
  FillTextureBuffer(GL_TEXTURE1, m_matrixTexture, m_matrixBuffer, matrices, kMatrixBytes * count);
}

void VertexBuffers::DrawTriangles() {
  // Buffers never filled have a count of -1, which GL refuses with an error.
  if (m_indexCount > 0) glDrawElements(GL_TRIANGLES, m_indexCount, m_indexType, nullptr);
  RenderStats::GetInstance().AddDrawCall();
  RenderStats::GetInstance().AddTriangles(std::max(m_indexCount, 0) / 3);
}

void VertexBuffers::DrawTrianglesInstanced() {
  if (m_indexCount > 0) glDrawElementsInstanced(GL_TRIANGLES, m_indexCount, m_indexType, nullptr, m_instanceCount);
  RenderStats::GetInstance().AddDrawCall();
  RenderStats::GetInstance().AddTriangles(std::max(m_indexCount, 0) / 3 * m_instanceCount);
}

void VertexBuffers::ReadVertices(void* destination, int count, int floatsPerVertex) {
  ReadBuffer(GL_ARRAY_BUFFER, m_vertexBuffer, destination, GLsizeiptr(count) * floatsPerVertex * 4);
}

void VertexBuffers::ReadIndices(void* destination, int count) {
  ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, destination, GLsizeiptr(count) * GetIndexSize());
}

void VertexBuffers::Release() {
  // Without a current context the names cannot be deleted (and GL would
  // abort the process); they are dropped with the context.
  if (HasCurrentGLContext()) {
    const GLuint buffers[4] = {m_vertexBuffer, m_indexBuffer, m_colorBuffer, m_matrixBuffer};
    const GLuint textures[2] = {m_colorTexture, m_matrixTexture};
    glDeleteBuffers(4, buffers);
    glDeleteTextures(2, textures);
  }
  m_vertexBuffer = m_indexBuffer = m_colorBuffer = m_matrixBuffer = 0;
  m_colorTexture = m_matrixTexture = 0;
  // Only once GL has let go of the stores (a software rasteriser reads
  // vertices and indices within the draw call).
  m_clientVertices = m_clientIndices = nullptr;
  m_sharedStores = false;
}

int VertexBuffers::GetIndexSize() const {
  if (m_indexType == GL_UNSIGNED_SHORT) return 2;
  if (m_indexType == GL_UNSIGNED_INT) return 4;
  return 0;
}

}  // namespace NQ
