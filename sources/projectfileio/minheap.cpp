/*
 * Keeps indices in an array heap ordered by priorities looked up in a table owned elsewhere. The
 * public methods take the mutex and pass the work to the Locked helpers, which must not lock again
 * because std::mutex is not recursive. Peeking and popping first rebuild the whole order, so both
 * take time linear in the heap's size.
 */
#include "projectfileio/minheap.h"

#include <utility>

#include "nqframework/nqbase/nqassert.h"

namespace ProjectIO {

MinHeap::MinHeap(const std::vector<int64_t>* values) : m_values(values) {}

void MinHeap::SetValues(const std::vector<int64_t>* values) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_values = values;
  // Indices checked against the old table may lie outside the new one.
  m_heap.clear();
}

// `a` and `b` are heap positions, not priority indices.
bool MinHeap::Less(size_t a, size_t b) const {
  return (*m_values)[m_heap[a]] < (*m_values)[m_heap[b]];
}

void MinHeap::Push(uint64_t index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool valid = m_values != nullptr && index < m_values->size();
  VQASSERT(valid, "Invalid position");
  if (!valid) return;
  m_heap.push_back(index);
  SiftUpLocked(m_heap.size() - 1);
}

void MinHeap::SiftDown(size_t position) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SiftDownLocked(position);
}

void MinHeap::SiftUp(size_t position) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SiftUpLocked(position);
}

void MinHeap::SiftDownLocked(size_t position) {
  const size_t size = m_heap.size();
  while (2 * position + 1 < size) {
    size_t child = 2 * position + 1;
    // On a tie between the children the left one is taken.
    if (child + 1 < size && Less(child + 1, child)) ++child;
    if (!Less(child, position)) return;
    std::swap(m_heap[child], m_heap[position]);
    position = child;
  }
}

void MinHeap::SiftUpLocked(size_t position) {
  // The upper bound makes a position past the end a no-op.
  while (position > 0 && position < m_heap.size()) {
    const size_t parent = (position - 1) / 2;
    if (!Less(position, parent)) return;
    std::swap(m_heap[position], m_heap[parent]);
    position = parent;
  }
}

void MinHeap::RebuildLocked() {
  // Leaves need no sifting: with 5 entries it starts at position 1, whose children are 3 and 4,
  // then does 0.
  for (size_t position = m_heap.size() / 2; position-- > 0;) SiftDownLocked(position);
}

bool MinHeap::PopLeast(uint64_t& index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_heap.empty()) return false;
  RebuildLocked();
  index = m_heap.front();
  // With one entry this assigns it to itself and the pop empties the heap.
  m_heap.front() = m_heap.back();
  m_heap.pop_back();
  if (!m_heap.empty()) SiftDownLocked(0);
  return true;
}

bool MinHeap::PeekLeast(uint64_t& index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_heap.empty()) return false;
  RebuildLocked();
  index = m_heap.front();
  return true;
}

std::vector<uint64_t> MinHeap::TakeAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::exchange(m_heap, {});
}

size_t MinHeap::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_heap.size();
}

}  // namespace ProjectIO
