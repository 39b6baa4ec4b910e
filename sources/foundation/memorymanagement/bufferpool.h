#pragma once
// BufferPool: reusable byte buffers of one length, so that a road that
// handles many equal blocks (conversion slabs, decoded project blocks)
// allocates and first-touches its memory once instead of once per block.
//
// Take hands out a buffer as its last user left it: never zero-filled, so
// the taker overwrites every byte it will read. The buffer comes back when
// the last copy of the returned pointer goes; the pool keeps at most `keep`
// free buffers and frees the others. The bytes a buffer stands for are
// counted by whoever took it (a MemoryReservation held next to it), so the
// pool keeps only what its users have already reserved at some point;
// `keep` bounds that. Buffers may outlive the pool.
//
// Threads: any; the free list has its own lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class BufferPool {
 public:
  // Gives a buffer of `length` bytes that delete[] frees, or null when
  // memory cannot be had; called on the taker's thread.
  using Allocate = std::function<uint8_t*(uint64_t length)>;

  // `allocate` empty: the pool's own room, on huge pages from one huge
  // page on (AllocateOnHugePages).
  BufferPool(uint64_t length, size_t keep, Allocate allocate = {});

  // A buffer of GetLength() bytes, a free one when there is one; null when
  // memory cannot be had.
  std::shared_ptr<uint8_t[]> Take();
  uint64_t GetLength() const { return m_length; }
  // Free buffers beyond `keep` are released at once.
  void SetKeep(size_t keep);
  size_t GetFreeCount() const;

 private:
  struct FreeList;

  uint64_t m_length;                  // fixed
  Allocate m_allocate;                // fixed
  std::shared_ptr<FreeList> m_free;  // shared with the buffers handed out
};
