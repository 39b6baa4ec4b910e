/*
 * Keeps endpoint keys in a fixed array of atomics, where 0 marks a free place, so a lookup can
 * scan it while the owner thread changes it. Removal leaves holes that later additions fill, which
 * is why lookups scan the whole array.
 */
#include "network/senderset.h"

namespace Network {

SenderSet::SenderSet() { Clear(); }

bool SenderSet::Add(uint64_t key) {
  // Key 0 answers false; a key already held answers true without taking a second place.
  if (key == 0 || Contains(key)) return key != 0;
  for (std::atomic<uint64_t>& place : m_keys) {
    // Relaxed is enough here, because the calling thread is the one that writes the places.
    if (place.load(std::memory_order_relaxed) != 0) continue;
    place.store(key, std::memory_order_release);
    return true;
  }
  return false;
}

void SenderSet::Remove(uint64_t key) {
  for (std::atomic<uint64_t>& place : m_keys) {
    if (place.load(std::memory_order_relaxed) == key) place.store(0, std::memory_order_release);
  }
}

void SenderSet::Clear() {
  for (std::atomic<uint64_t>& place : m_keys) place.store(0, std::memory_order_release);
}

bool SenderSet::Contains(uint64_t key) const {
  if (key == 0) return false;
  for (const std::atomic<uint64_t>& place : m_keys) {
    if (place.load(std::memory_order_acquire) == key) return true;
  }
  return false;
}

}  // namespace Network
