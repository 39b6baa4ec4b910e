#pragma once
// NQ::VertexBuffers: the GL objects every mesh kind draws from: one
// interleaved vertex buffer, one index buffer (16- or 32-bit indices), and
// two texture buffers carrying per-instance colours (RGBA32F, unit 0) and
// model matrices (four RGBA32F texels each, unit 1) for instanced draws.
// A plain value: it does not release its objects on destruction; owners
// call Release. Copies share the memory of stores made by MapNewStores or
// ShareStores on a software rasteriser, which lives until the last copy is
// released or destroyed.
//
// Thread: render thread only, with the GL context current.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace NQ {

class VertexBuffers {
 public:
  // Deletes existing objects, then makes new vertex, index, colour and
  // matrix buffers.
  void Generate();
  // Makes the two buffer textures.
  void GenerateTextures();
  // Fills the vertex and index buffers (GL_STATIC_DRAW). `indexSize` 2 or 4
  // sets the index type; any other size keeps the previous one.
  void Upload(const void* vertices, int vertexCount, int vertexSize, const void* indices, int indexCount,
              int indexSize);
  // Makes the vertex and index stores anew, uninitialised, and maps them
  // for writing: any thread may then fill them until UnmapStores. False,
  // with neither left mapped, when GL refuses a mapping.
  bool MapNewStores(size_t vertexBytes, size_t indexBytes, void*& vertices, void*& indices);
  // Unmaps both stores and takes the counts and index type as Upload does.
  // False when GL reports the mapped contents lost.
  bool UnmapStores(int vertexCount, int vertexSize, int indexCount, int indexSize);
  // On a software rasteriser, makes `vertices` and `indices` themselves the
  // vertex and index stores of buffers just made (Generate), held until
  // the buffers are released, and takes the counts and index type as
  // Upload does: nothing is copied. False elsewhere, or for an empty
  // array, with nothing changed (the caller uploads). The memory must not
  // change while the buffers draw from it; a pass that writes the vertex
  // buffer calls SeparateVertexStore first.
  bool ShareStores(std::shared_ptr<const void> vertices, int vertexCount, int vertexSize,
                   std::shared_ptr<const void> indices, int indexCount, int indexSize);
  // Whether the stores are memory shared by ShareStores.
  bool SharesStores() const { return m_sharedStores; }
  // Whether ShareStores takes arrays as the stores here.
  static bool CanShareStores();
  // A vertex store shared by ShareStores becomes one of the buffer's own
  // holding the same bytes (under a new buffer name), so that writes into
  // the buffer leave the shared memory as it is; nothing otherwise.
  void SeparateVertexStore();
  void Bind();
  void Unbind();
  void BindColorBuffer();
  void BindMatrixBuffer();
  void UnbindTextureBuffer();
  void SetInstanceCount(int count) { m_instanceCount = count; }
  void UploadInstanceColors(const void* colors, int count);
  // Also sets the instance count.
  void UploadInstanceMatrices(const void* matrices, int count);
  // Indexed triangles from offset 0, counted in the frame statistics.
  void DrawTriangles();
  void DrawTrianglesInstanced();
  // Read back the start of the buffers (diagnostics and tests).
  void ReadVertices(void* destination, int count, int floatsPerVertex);
  void ReadIndices(void* destination, int count);
  // Deletes every object and zeroes the names.
  void Release();

  // 2 for 16-bit, 4 for 32-bit indices, 0 before an upload set the type.
  int GetIndexSize() const;
  int GetIndexCount() const { return m_indexCount; }
  int GetVertexCount() const { return m_vertexCount; }
  uint32_t GetVertexBuffer() const { return m_vertexBuffer; }
  // Bytes per vertex of the last upload; -1 before one.
  int GetVertexSize() const { return m_vertexSize; }

 private:
  int32_t m_vertexCount = -1;
  int32_t m_indexCount = -1;
  int32_t m_instanceCount = 1;
  int32_t m_vertexSize = -1;
  uint32_t m_indexType = 0xFFFFFFFFu;
  uint32_t m_vertexBuffer = 0;
  uint32_t m_indexBuffer = 0;
  uint32_t m_colorBuffer = 0;
  uint32_t m_matrixBuffer = 0;
  uint32_t m_colorTexture = 0;
  uint32_t m_matrixTexture = 0;
  // Takes the counts and the index type (2 or 4; any other keeps it).
  void TakeCounts(int vertexCount, int vertexSize, int indexCount, int indexSize);

  // Our memory as the vertex and index stores; null for the driver's own.
  std::shared_ptr<const void> m_clientVertices;
  std::shared_ptr<const void> m_clientIndices;
  // The client stores are memory shared with their owners (ShareStores),
  // not memory the buffers alone write.
  bool m_sharedStores = false;
};

}  // namespace NQ
