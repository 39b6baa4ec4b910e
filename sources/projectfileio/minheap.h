#pragma once
// ProjectIO::MinHeap: an array-backed min-heap of indices into a table of
// 64-bit priorities that its user owns (smallest priority on top). The user
// may change priorities after a push without telling the heap; PopLeast
// therefore rebuilds the order before it takes the top.
//
// Threads: any; m_mutex guards the heap array. The priority table is read
// under that mutex only, so its owner changes entries either on the thread
// that also pops or while no pop runs (the octree driver stamps and pops on
// the render thread).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ProjectIO {

class MinHeap {
 public:
  // `values` is not owned and must outlive the heap's use; may be null
  // until SetValues.
  explicit MinHeap(const std::vector<int64_t>* values = nullptr);
  MinHeap(const MinHeap&) = delete;
  MinHeap& operator=(const MinHeap&) = delete;

  // Takes a new priority table and empties the heap.
  void SetValues(const std::vector<int64_t>* values);
  // Appends an index and sifts it up. An index outside the priority table
  // raises the assertion report "Invalid position" and is not pushed.
  void Push(uint64_t index);
  // Restore the order from a heap position downwards / upwards.
  void SiftDown(size_t position);
  void SiftUp(size_t position);
  // Rebuilds the order from the current priorities and removes the index
  // with the smallest one; false when the heap is empty.
  bool PopLeast(uint64_t& index);
  // The index PopLeast would take, without removing it; false when empty.
  bool PeekLeast(uint64_t& index);
  // Removes and returns every index, in no particular order.
  std::vector<uint64_t> TakeAll();
  size_t Size() const;

 private:
  bool Less(size_t a, size_t b) const;   // REQUIRES: m_mutex held
  void SiftDownLocked(size_t position);  // REQUIRES: m_mutex held
  void SiftUpLocked(size_t position);    // REQUIRES: m_mutex held
  void RebuildLocked();                  // REQUIRES: m_mutex held

  mutable std::mutex m_mutex;
  const std::vector<int64_t>* m_values;  // guarded by m_mutex
  std::vector<uint64_t> m_heap;          // guarded by m_mutex
};

}  // namespace ProjectIO
