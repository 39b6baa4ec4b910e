/*
 * Condenses a set of blocks into one SHA-256 digest: Add keeps a 64-bit XXH64 per frame and node,
 * a repeated pair replacing its earlier hash, and GetHash digests those entries.
 */
#include "projectfileio/blockhash.h"

#include <vector>

#include <xxhash.h>

#include "misc/filehelpers/sha256.h"

namespace ProjectIO {

void BlockHash::Add(int frame, int64_t node, const Raster& block) {
  // Hashing stays outside the lock, so threads adding blocks wait only for the map update.
  const uint64_t hash = XXH64(block.GetData(), block.GetLength(), 0);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_blocks[{frame, node}] = hash;
}

std::string BlockHash::GetHash() const {
  std::vector<uint8_t> triples;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each entry takes 4 + 8 + 8 = 20 bytes, so three blocks make 60.
    triples.reserve(m_blocks.size() * 20);
    for (const auto& [key, hash] : m_blocks) {
      const int32_t frame = key.first;
      const int64_t node = key.second;
      const auto append = [&triples](const void* value, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(value);
        triples.insert(triples.end(), p, p + bytes);
      };
      append(&frame, sizeof frame);
      append(&node, sizeof node);
      append(&hash, sizeof hash);
    }
  }
  return sha256(reinterpret_cast<const char*>(triples.data()), triples.size());
}

}  // namespace ProjectIO
