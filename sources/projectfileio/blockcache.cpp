#include "projectfileio/blockcache.h"

namespace ProjectIO {

bool BlockCache::Find(uint64_t key, Raster& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_blocks.find(key);
  if (it == m_blocks.end()) return false;
  m_ages.splice(m_ages.begin(), m_ages, it->second.age);
  out = it->second.raster;
  return true;
}

bool BlockCache::MarkPending(uint64_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_blocks.count(key) || m_damaged.count(key)) return false;
  return m_pending.insert(key).second;
}

void BlockCache::ClearPending(uint64_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pending.erase(key);
}

void BlockCache::Insert(uint64_t key, const Raster& raster, Raster& replaced) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pending.erase(key);
  auto it = m_blocks.find(key);
  if (it != m_blocks.end()) {
    replaced = std::move(it->second.raster);
    it->second.raster = raster;
    m_ages.splice(m_ages.begin(), m_ages, it->second.age);
    return;
  }
  m_ages.push_front(key);
  m_blocks.emplace(key, Entry{raster, m_ages.begin()});
}

void BlockCache::MarkDamaged(uint64_t key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pending.erase(key);
  m_damaged.insert(key);
}

bool BlockCache::IsDamaged(uint64_t key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_damaged.count(key) != 0;
}

bool BlockCache::TakeLeastRecentlyUsed(Raster& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto age = m_ages.rbegin(); age != m_ages.rend(); ++age) {
    auto it = m_blocks.find(*age);
    // The cache's own copy plus the temporary from GetSharedData: 2 owners.
    if (it->second.raster.GetSharedData().use_count() > 2) continue;
    out = std::move(it->second.raster);
    m_ages.erase(std::next(age).base());
    m_blocks.erase(it);
    return true;
  }
  return false;
}

std::vector<Raster> BlockCache::TakeAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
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
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocks.size();
}

}  // namespace ProjectIO
