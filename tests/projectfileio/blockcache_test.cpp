#include "projectfileio/blockcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "foundation/memorymanagement/memoryreserver.h"

namespace {

using ProjectIO::BlockCache;

constexpr glm::ivec3 kBlockSize{8, 8, 8};

// A block whose every voxel is `value`.
Raster Block(uint8_t value) {
  Raster raster = Raster::ConstructEmpty(Raster::R8, kBlockSize);
  std::fill_n(raster.GetData(), raster.GetLength(), value);
  return raster;
}

bool Holds(const Raster& raster, uint8_t value) {
  return raster.Valid() && std::all_of(raster.GetData(), raster.GetData() + raster.GetLength(),
                                       [value](uint8_t v) { return v == value; });
}

void Insert(BlockCache& cache, uint64_t key, const Raster& raster) {
  Raster replaced;
  cache.Insert(key, raster, replaced);  // the pinned copy is dropped at once
}

// The keys TakeLeastRecentlyUsed hands out until it finds none.
std::vector<uint64_t> EvictAll(BlockCache& cache) {
  std::vector<uint64_t> keys;
  Raster victim;
  while (cache.TakeLeastRecentlyUsed(victim)) keys.push_back(victim.GetData()[0]);
  return keys;
}

TEST(BlockCacheTest, AFoundBlockIsNotEvictedWhileAnyCopyOfItLives) {
  BlockCache cache;
  for (uint8_t key = 1; key <= 3; ++key) Insert(cache, key, Block(key));
  Raster found;
  ASSERT_TRUE(cache.Find(1, found));
  EXPECT_TRUE(Holds(found, 1));
  Raster copy = found;
  found = Raster();
  EXPECT_EQ(EvictAll(cache), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(cache.GetCount(), 1u);
  copy = Raster();
  EXPECT_EQ(EvictAll(cache), (std::vector<uint64_t>{1}));
}

TEST(BlockCacheTest, InsertHandsBackAPinnedCopyAndAReplacementStartsUnpinned) {
  BlockCache cache;
  Raster replaced;
  Raster first = cache.Insert(7, Block(7), replaced);
  EXPECT_TRUE(Holds(first, 7));
  EXPECT_FALSE(replaced.Valid());
  Raster victim;
  EXPECT_FALSE(cache.TakeLeastRecentlyUsed(victim));

  // The holder of the older copy keeps it; the newer one is free to evict.
  Raster second = Block(9);
  cache.Insert(7, second, replaced);
  EXPECT_TRUE(Holds(replaced, 7));
  ASSERT_TRUE(cache.TakeLeastRecentlyUsed(victim));
  EXPECT_EQ(victim.GetData(), second.GetData());
  EXPECT_TRUE(Holds(first, 7));
}

TEST(BlockCacheTest, AHeldBlockKeepsItsMemoryAndReservationAfterTheCacheGoes) {
  MemoryReserver reserver;
  reserver.SetLimit(1 << 20);
  Raster held;
  {
    BlockCache cache;
    Raster block = Block(5);
    block.AssignMemoryReservation(reserver.Reserve(block.GetLength()));
    Insert(cache, 5, block);
    block = Raster();
    ASSERT_TRUE(cache.Find(5, held));
    std::vector<Raster> dropped = cache.TakeAll();
    EXPECT_EQ(cache.GetCount(), 0u);
  }
  EXPECT_EQ(reserver.GetUsed(), 512u);
  EXPECT_TRUE(Holds(held, 5));
  held = Raster();
  EXPECT_EQ(reserver.GetUsed(), 0u);
}

// Readers find, hold and drop blocks while an evictor cycles them out and
// back in. An evicted block must be shared by nobody: had a reader still
// held it, its copy would show in the count.
TEST(BlockCacheTest, EvictionNeverTakesABlockAReaderHoldsUnderContention) {
  BlockCache cache;
  constexpr uint8_t kKeys = 6;
  for (uint8_t key = 0; key < kKeys; ++key) Insert(cache, key, Block(key));
  std::atomic<bool> stop{false};
  std::atomic<int> sharedVictims{0};
  std::atomic<int> damagedReads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      std::mt19937 random(r);
      while (!stop) {
        const uint8_t key = static_cast<uint8_t>(random() % kKeys);
        Raster held;
        if (!cache.Find(key, held)) continue;
        Raster copy = held;
        std::this_thread::yield();
        if (!Holds(copy, key)) ++damagedReads;
      }
    });
  }
  int evictions = 0;
  for (int round = 0; round < 20000; ++round) {
    Raster victim;
    if (!cache.TakeLeastRecentlyUsed(victim)) continue;
    ++evictions;
    if (victim.GetSharedData().use_count() != 2) ++sharedVictims;  // victim and the temporary
    const uint8_t key = victim.GetData()[0];
    Insert(cache, key, victim);
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_GT(evictions, 0);
  EXPECT_EQ(sharedVictims, 0);
  EXPECT_EQ(damagedReads, 0);
}

}  // namespace
