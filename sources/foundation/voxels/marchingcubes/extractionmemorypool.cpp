/*
 * Recycles large malloc blocks by moving them between a table of taken blocks and a list of kept
 * ones. Give appends to the list with the current time, so it stays sorted oldest first, and both
 * MakeRoom and the idle thread rely on that when they release from the front. Blocks leaving the
 * pool are gathered under the mutex and freed once it is dropped, so other threads do not wait on
 * the system allocator.
 */
#include "foundation/voxels/marchingcubes/extractionmemorypool.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>

#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqassert.h"

namespace {

// The process's pool's share of the memory budget.
constexpr uint64_t kSharedBudgetShare = 16;

}  // namespace

ExtractionMemoryPool& ExtractionMemoryPool::Shared() {
  // A budget of 4 GiB gives a cap of 256 MiB; from 6 GiB up the cap stays at 384 MiB.
  static ExtractionMemoryPool* const pool = new ExtractionMemoryPool(
      std::min(kSharedCapAtMost, MemoryBudget::Bytes() / kSharedBudgetShare), kSharedIdleRelease);
  return *pool;
}

ExtractionMemoryPool::ExtractionMemoryPool(uint64_t capBytes, std::chrono::milliseconds idleRelease)
    : m_idleRelease(idleRelease), m_cap(capBytes) {}

ExtractionMemoryPool::~ExtractionMemoryPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    VQASSERT(m_taken.empty(), "%zu extraction memory blocks still taken", m_taken.size());
    m_stopping = true;
  }
  m_keptChanged.notify_all();
  // The lock must be gone by now, since the releaser needs it to see m_stopping and return. After
  // the join no other thread touches m_kept.
  if (m_releaser.joinable()) m_releaser.join();
  Free(m_kept);
}

void* ExtractionMemoryPool::Take(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int64_t fit = FittingBlock(bytes); fit >= 0) {
      const KeptBlock block = m_kept[static_cast<size_t>(fit)];
      m_kept.erase(m_kept.begin() + fit);
      m_keptBytes -= block.bytes;
      // Records the block's full size, not the request, so a 5 MiB block reused for 4 MiB still
      // counts as 5 MiB when it comes back.
      m_taken.emplace(block.data, block.bytes);
      ASAN_UNPOISON_MEMORY_REGION(block.data, bytes);
      return block.data;
    }
  }
  void* const block = std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_taken.emplace(block, bytes);
  return block;
}

void ExtractionMemoryPool::Give(void* block) {
  if (block == nullptr) return;
  std::vector<KeptBlock> released;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto taken = m_taken.find(block);
    if (taken == m_taken.end()) {
      VQASSERT(false, "A block the extraction memory pool did not give was given back");
      return;
    }
    const KeptBlock given{block, taken->second, Clock::now()};
    m_taken.erase(taken);
    ASAN_POISON_MEMORY_REGION(given.data, given.bytes);
    bool keep = given.bytes <= m_cap;
    if (keep && !m_releaser.joinable()) {
      try {
        // The new thread blocks on the mutex held here, so it first looks at m_kept after this
        // block is in it.
        m_releaser = std::thread([this] { ReleaseIdle(); });
      } catch (const std::system_error&) {
        // Without the idle release a block would stay for good.
        keep = false;
      }
    }
    if (keep) {
      MakeRoom(given.bytes, released);
      m_kept.push_back(given);
      m_keptBytes += given.bytes;
    } else {
      released.push_back(given);
    }
  }
  // With nothing kept, the releaser waits without a timeout, so only this wakes it to time the new
  // block.
  m_keptChanged.notify_all();
  Free(released);
}

void ExtractionMemoryPool::SetCap(uint64_t capBytes) {
  std::vector<KeptBlock> released;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cap = capBytes;
    MakeRoom(0, released);
  }
  Free(released);
}

void ExtractionMemoryPool::ReleaseAll() {
  std::vector<KeptBlock> released;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    released.swap(m_kept);
    m_keptBytes = 0;
  }
  Free(released);
}

uint64_t ExtractionMemoryPool::CapBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cap;
}

uint64_t ExtractionMemoryPool::KeptBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_keptBytes;
}

size_t ExtractionMemoryPool::KeptBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kept.size();
}

int64_t ExtractionMemoryPool::FittingBlock(size_t bytes) const {
  int64_t best = -1;
  for (size_t k = 0; k < m_kept.size(); ++k) {
    const size_t size = m_kept[k].bytes;
    // The first test also guards the unsigned subtraction from wrapping. A 4 MiB request accepts
    // blocks of 4 to 5 MiB.
    if (size < bytes || size - bytes > bytes / 4) continue;
    if (best < 0 || size < m_kept[static_cast<size_t>(best)].bytes) best = static_cast<int64_t>(k);
  }
  return best;
}

void ExtractionMemoryPool::MakeRoom(uint64_t room, std::vector<KeptBlock>& released) {
  size_t dropped = 0;
  // With a cap of 10, kept blocks of 4, 3 and 2 and room 5, dropping the 4 leaves 5 + 5 = 10,
  // which fits.
  while (dropped < m_kept.size() && m_keptBytes + room > m_cap) {
    m_keptBytes -= m_kept[dropped].bytes;
    released.push_back(m_kept[dropped++]);
  }
  m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(dropped));
}

void ExtractionMemoryPool::ReleaseIdle() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    if (m_kept.empty()) {
      m_keptChanged.wait(lock);
      continue;
    }
    const Clock::time_point due = m_kept.front().since + m_idleRelease;
    if (Clock::now() < due) {
      // The front block may be taken meanwhile without a notification; the loop then recomputes
      // the due time from the new front.
      m_keptChanged.wait_until(lock, due);
      continue;
    }
    std::vector<KeptBlock> released;
    const Clock::time_point now = Clock::now();
    while (!m_kept.empty() && m_kept.front().since + m_idleRelease <= now) {
      m_keptBytes -= m_kept.front().bytes;
      released.push_back(m_kept.front());
      m_kept.erase(m_kept.begin());
    }
    lock.unlock();
    Free(released);
    // m_stopping and m_kept may have changed while unlocked, so the loop tests both afresh.
    lock.lock();
  }
}

void ExtractionMemoryPool::Free(const std::vector<KeptBlock>& blocks) {
  for (const KeptBlock& block : blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block.data, block.bytes);
    std::free(block.data);
  }
}
