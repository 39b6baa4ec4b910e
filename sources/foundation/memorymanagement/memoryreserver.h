#pragma once
// One RAM budget in bytes, shared by a project's block cache and everything
// it hands the reserver to (conversions, synchronous reads). A value handle:
// copies share one implementation. The limit is 0 (nothing fits yet) until
// the owner sets it.
//
// Threads: any. Reserve blocks the calling thread, polling every 10 ms and
// asking the owner to free memory (freeMemory) meanwhile, until the bytes
// fit strictly below the limit. freeMemory runs under the reserver's lock
// (in Reserve, so that the bytes it frees go to that reservation, and in
// SetLimit), so it must not wait for another thread that needs the reserver
// (see memoryreserverimpl.h for the lock order).
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/memorymanagement/memoryreservation.h"

class IMemoryReserverImpl;

class MemoryReserver {
 public:
  // A reserver whose callbacks do nothing.
  MemoryReserver();
  // onReserve runs at the start of every reservation; freeMemory runs while
  // a reservation or a new limit does not fit. Either may be empty.
  MemoryReserver(std::function<void()> onReserve, std::function<void()> freeMemory);

  // A reservation of `size` bytes once they fit. A size that can never fit
  // (not below a set limit) is reported once and answered at once with an
  // uninitialised reservation (IsInitialized false, nothing counted).
  MemoryReservation Reserve(uint64_t size);
  // The same without waiting: the bytes when they fit now, after asking the
  // owner to free memory, else at once an uninitialised reservation. For a
  // thread that holds reserved memory of its own while it asks, which a
  // wait could wait on forever.
  MemoryReservation ReserveNow(uint64_t size);
  // Stores the limit and frees memory until the bytes in use fit under it
  // (or nothing more can be freed, logged).
  void SetLimit(uint64_t limit);
  uint64_t GetLimit() const;
  uint64_t GetUsed() const;

 private:
  std::shared_ptr<IMemoryReserverImpl> m_impl;
};
