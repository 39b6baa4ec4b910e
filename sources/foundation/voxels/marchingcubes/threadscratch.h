#pragma once
// Scratch arrays a thread keeps from one use to the next. First touches of
// fresh memory are slow (a few microseconds a page, and the threads that
// fault pages of one region in at once wait on its page table's lock), so
// the steps of the mesh assembly keep their arrays instead of allocating
// them for each raster or weld.
//
// Thread: each thread has its own; an array is the caller's until it
// returns to the thread's keeping.
#include <cstdint>

// The calling thread's own `T`, kept from one use to the next; `Owner`
// tells apart the scratch of different users.
template <typename T, typename Owner>
T& ThreadScratch() {
  thread_local T scratch;
  return scratch;
}

// The calling thread's `T` for one use of `count` elements, kept for the
// next use unless it holds more than kKeptAtMost: one very large mesh does
// not leave the thread holding its memory.
template <typename T, typename Owner>
class KeptScratch {
 public:
  explicit KeptScratch(uint64_t count) : m_scratch(ThreadScratch<T, Owner>()), m_release(count > kKeptAtMost) {}
  ~KeptScratch() {
    if (m_release) m_scratch = T();
  }
  KeptScratch(const KeptScratch&) = delete;
  KeptScratch& operator=(const KeptScratch&) = delete;

  T& operator*() const { return m_scratch; }
  T* operator->() const { return &m_scratch; }

 private:
  // Elements kept: about a million vertices (24 MB of sets) a thread.
  static constexpr uint64_t kKeptAtMost = uint64_t{1} << 20;
  T& m_scratch;
  const bool m_release;
};
