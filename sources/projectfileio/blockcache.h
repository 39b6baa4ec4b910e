#pragma once
// The decoded blocks of one project kept in memory, least recently used
// first out, with the set of blocks whose read is queued and the set whose
// record turned out damaged. Each cached raster holds the memory
// reservation that counts its bytes against the project's reserver.
//
// Pins: the rasters Find and Insert hand out pin their block. A pin is a
// count on the block, changed under the cache's lock, that goes up when the
// raster is handed out and down when its last copy goes; eviction takes only
// blocks with no pin, so the cache never evicts a block someone else holds
// (evicting it would free nothing: the holder keeps its reservation). A
// handed-out raster also keeps the block's memory and reservation itself, so
// it stays valid when the block leaves the cache, and even after the cache
// is destroyed.
//
// Threads: any; m_mutex guards every member. Rasters leave the cache
// through Take* so that their reservations are released after the lock is
// dropped: the reserver's lock may be held while the cache's is taken
// (SetLimit runs freeMemory under it), never the reverse.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/voxels/raster/raster.h"

namespace ProjectIO {

class BlockCache {
 public:
  static uint64_t Key(int frame, int64_t node) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(frame)) << 32) |
           static_cast<uint32_t>(node);
  }

  BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The cached block, pinned while any copy of `out` lives (and made most
  // recently used); false when not cached.
  bool Find(uint64_t key, Raster& out);
  // True when the block is neither cached, pending nor damaged: it is now
  // pending and the caller queues its read.
  bool MarkPending(uint64_t key);
  void ClearPending(uint64_t key);
  // Caches a block (replacing an older copy, which is handed back in
  // `replaced`) and clears its pending mark. Returns the cached block pinned
  // like Find's: a caller that goes on using the block keeps that copy, one
  // that drops it leaves the block free to evict.
  Raster Insert(uint64_t key, const Raster& raster, Raster& replaced);
  // Records a damaged block: it is no longer pending and is not read again.
  void MarkDamaged(uint64_t key);
  bool IsDamaged(uint64_t key) const;

  // Removes the least recently used block that no pin holds and hands it to
  // the caller; false when there is none.
  bool TakeLeastRecentlyUsed(Raster& out);
  // Removes everything, pinned blocks too (their holders keep their copies);
  // pending and damaged marks are forgotten.
  std::vector<Raster> TakeAll();
  size_t GetCount() const;

 private:
  struct Entry {
    Raster raster;
    std::list<uint64_t>::iterator age;
    // Pins on this copy of the block; guarded by m_mutex. Shared with the
    // pins, which may outlive the entry.
    std::shared_ptr<int> pins;
  };

  // A copy of the entry's raster that pins it until its last copy goes.
  // REQUIRES: m_mutex held.
  Raster Pinned(const Entry& entry);

  // Shared with the pins, so that a raster outliving the cache can still
  // release its pin.
  const std::shared_ptr<std::mutex> m_mutex;
  std::list<uint64_t> m_ages;                    // guarded by m_mutex; front = most recent
  std::unordered_map<uint64_t, Entry> m_blocks;  // guarded by m_mutex
  std::unordered_set<uint64_t> m_pending;        // guarded by m_mutex
  std::unordered_set<uint64_t> m_damaged;        // guarded by m_mutex
};

}  // namespace ProjectIO
