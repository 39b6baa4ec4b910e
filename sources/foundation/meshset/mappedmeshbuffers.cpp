/*
 * Carries vertex and index arrays into GL stores in three steps: Map creates and maps the stores,
 * Fill copies into them, and Finish unmaps them and passes them on. The atomic m_mapped gates
 * Fill, and m_filled gates Finish. Finish and Abandon set m_ended first, so a Map that runs late
 * makes no buffers that nobody would then drop.
 */
#include "foundation/meshset/mappedmeshbuffers.h"

#include <algorithm>
#include <cstring>

#include "misc/hugepages.h"
#include "taskmanager/assemblythreads.h"

namespace {

// Below this many bytes a copy stays on its own thread.
constexpr size_t kParallelCopyBytes = size_t{1} << 20;
// Bytes a stretch of the copy starts on a multiple of.
constexpr size_t kCopyAlignment = 64;

// `bytes` copied on every core; the destination's pages advised huge first.
void CopyOnEveryCore(void* to, const void* from, size_t bytes) {
  AdviseHugePages(to, bytes);
  // Rounded up so that a partial last line is copied too: 130 bytes make 3 lines, and the end of
  // the last is cut from 192 to 130.
  const size_t lines = (bytes + kCopyAlignment - 1) / kCopyAlignment;
  const size_t threads = AssemblyThreads::Count(0, bytes, kParallelCopyBytes);
  AssemblyThreads::RunStretches(lines, threads, [&](size_t, size_t first, size_t last) {
    const size_t begin = first * kCopyAlignment;
    const size_t end = std::min(bytes, last * kCopyAlignment);
    std::memcpy(static_cast<uint8_t*>(to) + begin, static_cast<const uint8_t*>(from) + begin, end - begin);
  });
}

}  // namespace

MappedMeshBuffers::MappedMeshBuffers(size_t vertexBytes, size_t indexBytes, int indexSize)
    : m_vertexBytes(vertexBytes), m_indexBytes(indexBytes), m_indexSize(indexSize) {}

void MappedMeshBuffers::Map() {
  if (m_ended) return;
  m_buffers.Generate();
  if (!m_buffers.MapNewStores(m_vertexBytes, m_indexBytes, m_vertexStore, m_indexStore)) return;
  // Set last and with release order, so a thread that sees true through IsMapped also sees both
  // store pointers.
  m_mapped.store(true, std::memory_order_release);
}

bool MappedMeshBuffers::Fill(const float* vertices, size_t vertexBytes, const void* indices, size_t indexBytes,
                             int indexSize) {
  if (!IsMapped() || vertexBytes > m_vertexBytes || indexBytes > m_indexBytes || indexSize != m_indexSize) {
    return false;
  }
  CopyOnEveryCore(m_vertexStore, vertices, vertexBytes);
  CopyOnEveryCore(m_indexStore, indices, indexBytes);
  m_filled = true;
  return true;
}

bool MappedMeshBuffers::Finish(NQ::VertexBuffers& buffers, int vertexCount, int vertexSize, int indexCount,
                               int indexSize) {
  m_ended = true;
  if (!m_filled || !m_buffers.UnmapStores(vertexCount, vertexSize, indexCount, indexSize)) {
    Drop();
    return false;
  }
  if (buffers.GetVertexBuffer() != 0) buffers.Release();
  buffers = m_buffers;
  // The caller's object holds these names now; emptying the member keeps a later Drop from
  // releasing them.
  m_buffers = NQ::VertexBuffers();
  m_mapped = false;
  return true;
}

void MappedMeshBuffers::Abandon() {
  m_ended = true;
  Drop();
}

void MappedMeshBuffers::Drop() {
  // Deleting a mapped buffer unmaps it.
  m_buffers.Release();
  m_mapped = false;
  m_vertexStore = m_indexStore = nullptr;
}
