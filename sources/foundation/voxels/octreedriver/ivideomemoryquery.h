#pragma once
// IVideoMemoryQuery: how much video memory is still free for the octree
// driver's blocks, in KiB. The GL form is glvideomemoryquery.h; tests hand
// the driver a fake.
//
// Thread: render thread (the GL form needs the context).
#include <cstdint>

class IVideoMemoryQuery {
 public:
  virtual ~IVideoMemoryQuery() = default;
  // Free video memory in KiB, given that the caller's own resident blocks
  // take `residentBytes` (a query that measures the driver itself ignores
  // it; one that only knows a budget subtracts it).
  virtual uint64_t GetFreeKiB(uint64_t residentBytes) = 0;
};
