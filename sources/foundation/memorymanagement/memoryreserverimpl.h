#pragma once
// The RAM budget behind a MemoryReserver: a limit and the bytes in use, both
// in bytes. It only counts; it never allocates the bytes it grants.
//
// Threads: any thread may reserve, release or set the limit. m_mutex is
// recursive because freeMemory runs under it during SetLimit and frees
// memory through Release on the same thread. onReserve and freeMemory run on
// the calling thread; Reserve calls onReserve without the lock held and
// freeMemory under it, as SetLimit does, and grants the bytes freed before
// it lets the lock go.
// Lock order: m_mutex may be held while freeMemory takes its owner's locks
// (a project's cache mutex); an owner must therefore never release a
// reservation while it holds such a lock.
#include <atomic>
#include <mutex>

#include "foundation/memorymanagement/imemoryreserverimpl.h"

class MemoryReserverImpl : public IMemoryReserverImpl {
 public:
  // Retry period of a reservation that does not fit yet.
  static constexpr int kPollMilliseconds = 10;

  void Reset(std::function<void()> onReserve, std::function<void()> freeMemory) override;
  bool Reserve(uint64_t size) override;
  bool ReserveNow(uint64_t size) override;
  void SetLimit(uint64_t limit) override;
  void Release(uint64_t size) override;
  uint64_t GetLimit() const override;
  uint64_t GetUsed() const override;

 private:
  enum class Attempt { kGranted, kWait, kNeverFits };
  Attempt TryReserve(uint64_t size);
  // Grants `size` when it fits; otherwise runs freeMemory until it does or
  // a call frees nothing (kWait).
  Attempt ReserveOrFree(uint64_t size);
  void CallOnReserve() const;
  void CallFreeMemory() const;

  mutable std::recursive_mutex m_mutex;
  std::atomic<uint64_t> m_limit{0};  // written under m_mutex; 0 until the owner sets it
  std::atomic<uint64_t> m_used{0};   // written under m_mutex
  std::function<void()> m_onReserve;   // set by Reset, before use
  std::function<void()> m_freeMemory;  // set by Reset, before use
};
