#pragma once
// StreamingBudget: one capacity of the streaming cache (loader slots, RAM
// bytes or texture bytes) with a byte limit and an item limit, and what is
// in use of each. Usage is either counted by Add/Remove (texture bytes) or
// measured and set by the owner each update (requests in flight, RAM).
//
// A plain value; the octree driver keeps its budgets on the render thread.
#include <cstdint>
#include <limits>

class StreamingBudget {
 public:
  static constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

  void SetLimits(uint64_t bytes, uint64_t items);
  void SetUsage(uint64_t bytes, uint64_t items);
  // One item of `bytes` more or less.
  void Add(uint64_t bytes);
  void Remove(uint64_t bytes);

  // One more item of `bytes` stays within both limits.
  bool Fits(uint64_t bytes) const;
  // Usage is above a limit (a limit lowered below the usage).
  bool Exceeded() const;

  uint64_t GetByteLimit() const { return m_byteLimit; }
  uint64_t GetItemLimit() const { return m_itemLimit; }
  uint64_t GetBytes() const { return m_bytes; }
  uint64_t GetItems() const { return m_items; }

 private:
  uint64_t m_byteLimit = kUnlimited;
  uint64_t m_itemLimit = kUnlimited;
  uint64_t m_bytes = 0;
  uint64_t m_items = 0;
};
