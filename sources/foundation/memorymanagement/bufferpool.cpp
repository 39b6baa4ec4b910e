/*
 * Recycles equal-length byte arrays through a mutex-guarded stack that the pool and the handed-out
 * pointers own together. Take pops the most recently returned buffer or allocates one, and the
 * pointer's deleter passes it to Give, which stacks it again or releases it. Allocating and
 * releasing run outside the lock, so a slow one holds up no other thread.
 */
#include "foundation/memorymanagement/bufferpool.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "misc/hugepages.h"

namespace {

void DeleteArray(uint8_t* buffer) { delete[] buffer; }
void FreeRoom(uint8_t* buffer) { std::free(buffer); }

}  // namespace

struct BufferPool::FreeList {
  std::mutex mutex;
  std::vector<uint8_t*> buffers;  // guarded by mutex
  size_t keep = 0;                // guarded by mutex
  // delete[] for a caller's allocation, std::free for the pool's own.
  void (*release)(uint8_t*) = nullptr;  // fixed

  ~FreeList() {
    for (uint8_t* buffer : buffers) release(buffer);
  }

  void Give(uint8_t* buffer) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (buffers.size() < keep) {
        buffers.push_back(buffer);
        return;
      }
    }
    release(buffer);
  }
};

BufferPool::BufferPool(uint64_t length, size_t keep, Allocate allocate)
    : m_length(length), m_allocate(std::move(allocate)), m_free(std::make_shared<FreeList>()) {
  m_free->keep = keep;
  m_free->release = m_allocate ? DeleteArray : FreeRoom;
}

std::shared_ptr<uint8_t[]> BufferPool::Take() {
  uint8_t* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_free->mutex);
    if (!m_free->buffers.empty()) {
      buffer = m_free->buffers.back();
      m_free->buffers.pop_back();
    }
  }
  // Default-initialised: the pages are touched by whoever fills them.
  if (buffer == nullptr && m_length != 0) {
    buffer = m_allocate ? m_allocate(m_length) : AllocateOnHugePages(m_length);
  }
  // Also the way out for a length of 0, which never allocates.
  if (buffer == nullptr) return nullptr;
  // The deleter holds its own reference to the free list, so a buffer returned after the pool is
  // gone still finds it.
  return std::shared_ptr<uint8_t[]>(buffer, [free = m_free](uint8_t* b) { free->Give(b); });
}

void BufferPool::SetKeep(size_t keep) {
  std::vector<uint8_t*> released;
  {
    std::lock_guard<std::mutex> lock(m_free->mutex);
    m_free->keep = keep;
    // With 5 free buffers, SetKeep(2) takes 3 out; buffers still in use meet the new bound when
    // they come back.
    while (m_free->buffers.size() > keep) {
      released.push_back(m_free->buffers.back());
      m_free->buffers.pop_back();
    }
  }
  for (uint8_t* buffer : released) m_free->release(buffer);
}

size_t BufferPool::GetFreeCount() const {
  std::lock_guard<std::mutex> lock(m_free->mutex);
  return m_free->buffers.size();
}
