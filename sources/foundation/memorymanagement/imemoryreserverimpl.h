#pragma once
// What a MemoryReserver handle forwards to: the reserver itself
// (MemoryReserverImpl) or, for a reservation carved out of another one, the
// holder it gives its bytes back to. Implementations say which threads may
// call them.
#include <cstdint>
#include <functional>

class IMemoryReserverImpl {
 public:
  virtual ~IMemoryReserverImpl() = default;
  // Sets the bytes in use to 0 and stores the two owner callbacks; an empty
  // callback does nothing when called.
  virtual void Reset(std::function<void()> onReserve, std::function<void()> freeMemory) = 0;
  // Blocks until `size` more bytes fit below the limit. False, at once, for
  // a size that can never fit (not below a limit that is set).
  virtual bool Reserve(uint64_t size) = 0;
  // Grants `size` more bytes when they fit now, after freeing what can be
  // freed; false at once otherwise.
  virtual bool ReserveNow(uint64_t size) = 0;
  // Returns once the bytes in use fit under `limit` or freeing stops making
  // progress.
  virtual void SetLimit(uint64_t limit) = 0;
  virtual void Release(uint64_t size) = 0;
  virtual uint64_t GetLimit() const = 0;
  virtual uint64_t GetUsed() const = 0;
};
