#pragma once
// MappedMeshBuffers: the GL buffers of a large new surface mesh, made and
// mapped on the render thread while the mesh is still being welded, so
// that its upload is a copy into mapped memory on every core instead of
// the driver making and filling its stores on the render thread (on a
// software rasteriser tens of milliseconds for a mesh of millions of
// triangles, most of it the fresh stores' first touch).
//
// The stores are sized by bounds known before the weld; a mesh that does
// not fit them, or needs the other index width, is uploaded as any other
// (SurfaceMesh::UploadMapped falls back to Upload).
//
// Threads: Map, Finish and Abandon on the render thread with the context
// current; IsMapped on any thread; Fill on one thread at a time, once
// IsMapped is true and before Finish. Ownership: shared by the steps that
// carry a mesh to the screen; whichever step ends the mesh's way calls
// Finish or Abandon, since GL names can only be dropped on the render
// thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nqframework/nqscene/nqvertexbuffers.h"

class MappedMeshBuffers {
 public:
  // Stores of at most `vertexBytes` and `indexBytes`, for indices of
  // `indexSize` bytes (2 or 4).
  MappedMeshBuffers(size_t vertexBytes, size_t indexBytes, int indexSize);
  MappedMeshBuffers(const MappedMeshBuffers&) = delete;
  MappedMeshBuffers& operator=(const MappedMeshBuffers&) = delete;

  // Makes the buffers and maps their stores; does nothing once Finish or
  // Abandon has run (the mesh went its way before), and leaves the buffers
  // unmapped when GL refuses.
  void Map();
  bool IsMapped() const { return m_mapped.load(std::memory_order_acquire); }
  // Copies the arrays in on every core; false, with nothing written, when
  // they are not mapped or do not fit.
  bool Fill(const float* vertices, size_t vertexBytes, const void* indices, size_t indexBytes, int indexSize);
  bool IsFilled() const { return m_filled; }
  // Unmaps the filled stores and hands the buffers over, holding the counts
  // given; false (the buffers dropped, `buffers` untouched) when nothing was
  // filled or GL lost the mapped contents.
  bool Finish(NQ::VertexBuffers& buffers, int vertexCount, int vertexSize, int indexCount, int indexSize);
  // Drops the buffers unused.
  void Abandon();

 private:
  void Drop();

  const size_t m_vertexBytes;
  const size_t m_indexBytes;
  const int m_indexSize;
  NQ::VertexBuffers m_buffers;
  void* m_vertexStore = nullptr;
  void* m_indexStore = nullptr;
  // Published by Map after the stores.
  std::atomic<bool> m_mapped{false};
  // Render thread only.
  bool m_ended = false;
  // Written by Fill, read after it by Finish (the filling step hands over
  // to the render thread through the task pool).
  bool m_filled = false;
};
