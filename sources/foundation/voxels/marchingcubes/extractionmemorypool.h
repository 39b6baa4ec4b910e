#pragma once
// ExtractionMemoryPool: the large blocks of memory an extraction's lists
// live in (a walk's triangles, corners and vertices, the weld's numbering
// and sets), kept from one extraction to the next. glibc gives a large
// freed block's pages back to the system until its thresholds have risen
// past the blocks' sizes (three or four extractions on), and the next
// extraction's lists then fault every page in afresh (a dense walk spent
// a third of its time so, and the threads that fault at once wait on each
// other). A block given back here keeps its pages, and the next list of
// about its size takes it as it is: its contents are whatever the last
// list left there.
//
// Bounded: the pool keeps at most its cap of blocks (given back and not
// taken again; a block taken is its list's, as memory from the system
// would be). A block given back beyond the cap sends the longest kept
// blocks back to the system first, or itself when it alone is over. A
// block kept for the idle time without being taken goes back to the
// system on the pool's own thread, started with the first block kept.
// Kept blocks are address space and the pages their lists touched: the
// cap counts the whole blocks.
//
// A request no kept block fits is the system allocator's (malloc), and a
// block the pool does not keep goes back to it (free): a first
// extraction, and the lists of a run larger than the cap, meet the
// allocator as they would without the pool. Under AddressSanitizer a
// kept block and the room past a taken block's request are poisoned.
//
// Thread: any; one mutex guards the pool.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class ExtractionMemoryPool {
 public:
  // Requests below this never reach the pool (PooledAllocator): their
  // pages are few.
  static constexpr size_t kBlockMinimum = size_t{1} << 20;
  // The process's pool keeps at most a sixteenth of the memory budget
  // (MemoryBudget::Bytes, as it is when the pool is first used) and never
  // more than this: the lists of a dense volume of 256^3 walked on eight
  // threads and their weld's sets (about 290 MB of blocks, half of it
  // touched) fit; a larger run keeps what its last lists freed.
  static constexpr uint64_t kSharedCapAtMost = uint64_t{384} << 20;
  // A block the process's pool kept this long untaken goes back.
  static constexpr std::chrono::milliseconds kSharedIdleRelease{10000};

  // The process's pool, used by PooledAllocator. Never destroyed: lists
  // freed while the process exits still give their blocks back.
  static ExtractionMemoryPool& Shared();

  // A pool keeping at most `capBytes`, each block at most `idleRelease`.
  ExtractionMemoryPool(uint64_t capBytes, std::chrono::milliseconds idleRelease);
  // Every block taken must have been given back.
  ~ExtractionMemoryPool();
  ExtractionMemoryPool(const ExtractionMemoryPool&) = delete;
  ExtractionMemoryPool& operator=(const ExtractionMemoryPool&) = delete;

  // A block of at least `bytes` (kBlockMinimum or more): a kept one of
  // about that size, or the system allocator's. Throws std::bad_alloc
  // when the system has none.
  void* Take(size_t bytes);
  // Gives back a block Take returned.
  void Give(void* block);
  // Keeps at most `capBytes` from now on (0: nothing; the blocks kept
  // beyond go back to the system now).
  void SetCap(uint64_t capBytes);
  // Sends every kept block back to the system.
  void ReleaseAll();

  uint64_t CapBytes() const;
  uint64_t KeptBytes() const;
  size_t KeptBlocks() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct KeptBlock {
    void* data;
    size_t bytes;
    Clock::time_point since;
  };

  // The kept block Take takes for `bytes`: the smallest that holds them
  // and is at most a quarter larger; -1 when none is.
  int64_t FittingBlock(size_t bytes) const;  // REQUIRES: m_mutex held
  // Moves the longest kept blocks to `released` until `room` more bytes
  // fit under the cap.
  void MakeRoom(uint64_t room, std::vector<KeptBlock>& released);  // REQUIRES: m_mutex held
  // Releases kept blocks once they have been idle long enough, until the
  // pool is destroyed.
  void ReleaseIdle();
  static void Free(const std::vector<KeptBlock>& blocks);

  const std::chrono::milliseconds m_idleRelease;

  mutable std::mutex m_mutex;
  // Guarded by m_mutex:
  uint64_t m_cap;
  uint64_t m_keptBytes = 0;
  // Kept blocks, the longest kept first.
  std::vector<KeptBlock> m_kept;
  // Blocks taken, by address: their sizes (at least what was asked).
  std::unordered_map<void*, size_t> m_taken;
  bool m_stopping = false;
  // The idle release's thread, started with the first block kept.
  std::thread m_releaser;
  std::condition_variable m_keptChanged;
};
