#pragma once
// The decoded blocks of one project kept in memory, least recently used
// first out, with the set of blocks whose read is queued and the set whose
// record turned out damaged. Each cached raster holds the memory
// reservation that counts its bytes against the project's reserver.
//
// Threads: any; m_mutex guards every member. Rasters leave the cache through
// Take* so that their reservations are released after the lock is dropped:
// the reserver's lock may be held while the cache's is taken (SetLimit runs
// freeMemory under it), never the reverse.
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/voxels/raster.h"

namespace ProjectIO {

class BlockCache {
 public:
  static uint64_t Key(int frame, int64_t node) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(frame)) << 32) |
           static_cast<uint32_t>(node);
  }

  // The cached block (made most recently used); false when not cached.
  bool Find(uint64_t key, Raster& out);
  // True when the block is neither cached, pending nor damaged: it is now
  // pending and the caller queues its read.
  bool MarkPending(uint64_t key);
  void ClearPending(uint64_t key);
  // Caches a block (replacing an older copy, which is handed back in
  // `replaced`) and clears its pending mark.
  void Insert(uint64_t key, const Raster& raster, Raster& replaced);
  // Records a damaged block: it is no longer pending and is not read again.
  void MarkDamaged(uint64_t key);
  bool IsDamaged(uint64_t key) const;

  // Removes the least recently used block that nobody outside the cache
  // holds and hands it to the caller; false when there is none.
  bool TakeLeastRecentlyUsed(Raster& out);
  // Removes everything; pending and damaged marks are forgotten too.
  std::vector<Raster> TakeAll();
  size_t GetCount() const;

 private:
  struct Entry {
    Raster raster;
    std::list<uint64_t>::iterator age;
  };

  mutable std::mutex m_mutex;
  std::list<uint64_t> m_ages;                  // guarded by m_mutex; front = most recent
  std::unordered_map<uint64_t, Entry> m_blocks;  // guarded by m_mutex
  std::unordered_set<uint64_t> m_pending;      // guarded by m_mutex
  std::unordered_set<uint64_t> m_damaged;      // guarded by m_mutex
};

}  // namespace ProjectIO
