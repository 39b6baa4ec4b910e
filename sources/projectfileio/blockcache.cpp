#include "projectfileio/blockcache.h"

#include <utility>

namespace ProjectIO {

namespace {

// Owns one pin on a cached block and a copy of the block; the rasters handed
// out share it as the owner of their voxels, so it goes with their last copy.
class PinHolder {
 public:
  // REQUIRES: the cache's lock held.
  PinHolder(Raster block, std::shared_ptr<std::mutex> mutex, std::shared_ptr<int> pins)
      : m_block(std::move(block)), m_mutex(std::move(mutex)), m_pins(std::move(pins)) {
    ++*m_pins;
  }
  PinHolder(const PinHolder&) = delete;
  PinHolder& operator=(const PinHolder&) = delete;
  ~PinHolder() {
    // The copy goes first, outside the lock (it may release the reservation):
    // an unpinned block is then shared by nobody the pin stood for.
    m_block = Raster();
    std::lock_guard<std::mutex> lock(*m_mutex);
    --*m_pins;
  }

  uint8_t* GetData() { return m_block.GetData(); }

 private:
  Raster m_block;
  const std::shared_ptr<std::mutex> m_mutex;
  const std::shared_ptr<int> m_pins;  // guarded by *m_mutex
};

}  // namespace

BlockCache::BlockCache() : m_mutex(std::make_shared<std::mutex>()) {}

Raster BlockCache::Pinned(const Entry& entry) {
  auto holder = std::make_shared<PinHolder>(entry.raster, m_mutex, entry.pins);
  // Aliasing: the voxels of the block, owned by the holder.
  std::shared_ptr<uint8_t[]> voxels(holder, holder->GetData());
  return Raster::ConstructFromData(entry.raster.GetDataType(), entry.raster.GetSize(),
                                   std::move(voxels));
}

bool BlockCache::Find(uint64_t key, Raster& out) {
  std::lock_guard<std::mutex> lock(*m_mutex);
  auto it = m_blocks.find(key);
  if (it == m_blocks.end()) return false;
  m_ages.splice(m_ages.begin(), m_ages, it->second.age);
  out = Pinned(it->second);
  return true;
}

bool BlockCache::MarkPending(uint64_t key) {
  std::lock_guard<std::mutex> lock(*m_mutex);
  if (m_blocks.count(key) || m_damaged.count(key)) return false;
  return m_pending.insert(key).second;
}

void BlockCache::ClearPending(uint64_t key) {
  std::lock_guard<std::mutex> lock(*m_mutex);
  m_pending.erase(key);
}

Raster BlockCache::Insert(uint64_t key, const Raster& raster, Raster& replaced) {
  std::lock_guard<std::mutex> lock(*m_mutex);
  m_pending.erase(key);
  auto it = m_blocks.find(key);
  if (it != m_blocks.end()) {
    // The pins of the older copy stay with it: its holders keep that copy.
    replaced = std::move(it->second.raster);
    it->second.raster = raster;
    it->second.pins = std::make_shared<int>(0);
    m_ages.splice(m_ages.begin(), m_ages, it->second.age);
    return Pinned(it->second);
  }
  m_ages.push_front(key);
  it = m_blocks.emplace(key, Entry{raster, m_ages.begin(), std::make_shared<int>(0)}).first;
  return Pinned(it->second);
}

void BlockCache::MarkDamaged(uint64_t key) {
  std::lock_guard<std::mutex> lock(*m_mutex);
  m_pending.erase(key);
  m_damaged.insert(key);
}

bool BlockCache::IsDamaged(uint64_t key) const {
  std::lock_guard<std::mutex> lock(*m_mutex);
  return m_damaged.count(key) != 0;
}

bool BlockCache::TakeLeastRecentlyUsed(Raster& out) {
  std::lock_guard<std::mutex> lock(*m_mutex);
  for (auto age = m_ages.rbegin(); age != m_ages.rend(); ++age) {
    auto it = m_blocks.find(*age);
    if (*it->second.pins > 0) continue;
    out = std::move(it->second.raster);
    m_ages.erase(std::next(age).base());
    m_blocks.erase(it);
    return true;
  }
  return false;
}

std::vector<Raster> BlockCache::TakeAll() {
  std::lock_guard<std::mutex> lock(*m_mutex);
  std::vector<Raster> all;
  all.reserve(m_blocks.size());
  for (auto& [key, entry] : m_blocks) all.push_back(std::move(entry.raster));
  m_blocks.clear();
  m_ages.clear();
  m_pending.clear();
  m_damaged.clear();
  return all;
}

size_t BlockCache::GetCount() const {
  std::lock_guard<std::mutex> lock(*m_mutex);
  return m_blocks.size();
}

}  // namespace ProjectIO
