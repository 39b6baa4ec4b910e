// The extraction memory pool: what it keeps, what it hands out again and
// when it lets go. (An extraction on its recycled memory is in
// marchingcubesassembly_test.cpp.)
#include "foundation/voxels/marchingcubes/extractionmemorypool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "foundation/voxels/marchingcubes/pooledallocator.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr std::chrono::hours kNeverIdle{1};

// Kept blocks never exceed the cap: a block given back beyond it sends
// the longest kept ones back first, and one larger than the cap itself is
// not kept at all; a lower cap lets go at once.
TEST(ExtractionMemoryPoolTest, KeepsNoMoreThanItsCapDroppingTheLongestKeptFirst) {
  ExtractionMemoryPool pool(8 * kMiB, kNeverIdle);
  void* const first = pool.Take(3 * kMiB);
  void* const second = pool.Take(3 * kMiB);
  void* const third = pool.Take(4 * kMiB);
  pool.Give(first);
  pool.Give(second);
  EXPECT_EQ(pool.KeptBytes(), 6 * kMiB);
  pool.Give(third);
  EXPECT_EQ(pool.KeptBytes(), 7 * kMiB);
  EXPECT_EQ(pool.KeptBlocks(), 2u);
  // The first block went: of the two left, a request takes the smallest
  // that holds it.
  EXPECT_EQ(pool.Take(3 * kMiB), second);
  pool.Give(second);

  void* const large = pool.Take(9 * kMiB);
  pool.Give(large);
  EXPECT_EQ(pool.KeptBytes(), 7 * kMiB);

  // The third block was kept longest now.
  pool.SetCap(4 * kMiB);
  EXPECT_EQ(pool.KeptBytes(), 3 * kMiB);
  EXPECT_EQ(pool.Take(3 * kMiB), second);
  pool.Give(second);
  pool.SetCap(0);
  EXPECT_EQ(pool.KeptBlocks(), 0u);
}

// A kept block goes to the smallest request it holds without being more
// than a quarter larger; a much smaller request gets fresh memory and
// leaves the block for one of its size.
TEST(ExtractionMemoryPoolTest, RequestsTakeAKeptBlockOfAboutTheirSize) {
  struct Case {
    size_t kept;
    size_t asked;
    bool taken;
  };
  const Case cases[] = {
      {8 * kMiB, 8 * kMiB, true},
      {8 * kMiB, 7 * kMiB, true},
      {8 * kMiB, 6 * kMiB + 512 * 1024, true},  // 23% larger
      {8 * kMiB, 6 * kMiB, false},              // a third larger
      {8 * kMiB, 2 * kMiB, false},
      {8 * kMiB, 8 * kMiB + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kept " << c.kept << ", asked " << c.asked);
    ExtractionMemoryPool pool(64 * kMiB, kNeverIdle);
    void* const kept = pool.Take(c.kept);
    pool.Give(kept);
    void* const taken = pool.Take(c.asked);
    EXPECT_EQ(taken == kept, c.taken);
    EXPECT_EQ(pool.KeptBlocks(), c.taken ? 0u : 1u);
    pool.Give(taken);
  }
}

// A block handed out again keeps its pages (the point of the pool: no
// fault on its next first touch), so it holds what its last user wrote.
TEST(ExtractionMemoryPoolTest, BlocksKeepTheirPages) {
  ExtractionMemoryPool pool(64 * kMiB, kNeverIdle);
  auto* const block = static_cast<unsigned char*>(pool.Take(3 * kMiB));
  std::memset(block, 0x5a, 3 * kMiB);
  pool.Give(block);
  auto* const again = static_cast<unsigned char*>(pool.Take(3 * kMiB));
  ASSERT_EQ(again, block);
  EXPECT_EQ(again[0], 0x5a);
  EXPECT_EQ(again[3 * kMiB - 1], 0x5a);
  pool.Give(again);
}

// Kept blocks go back to the system once idle, on the pool's own thread.
TEST(ExtractionMemoryPoolTest, IdleBlocksAreReleased) {
  ExtractionMemoryPool pool(64 * kMiB, std::chrono::milliseconds(20));
  pool.Give(pool.Take(2 * kMiB));
  pool.Give(pool.Take(4 * kMiB));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pool.KeptBytes() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(pool.KeptBytes(), 0u);
}

// Threads taking and giving back at once: every block is one thread's
// at a time (each writes its own mark and finds it), and the cap holds.
TEST(ExtractionMemoryPoolTest, ThreadsShareThePoolWithinItsCap) {
  ExtractionMemoryPool pool(16 * kMiB, kNeverIdle);
  std::vector<std::thread> threads;
  std::vector<int> clashes(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 200; ++i) {
        const size_t bytes = (1 + random() % 6) * kMiB;
        auto* const block = static_cast<int*>(pool.Take(bytes));
        block[0] = t;
        block[bytes / sizeof(int) - 1] = t;
        std::this_thread::yield();
        if (block[0] != t || block[bytes / sizeof(int) - 1] != t) ++clashes[static_cast<size_t>(t)];
        pool.Give(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(clashes, std::vector<int>(4, 0));
  EXPECT_LE(pool.KeptBytes(), 16 * kMiB);
}

// The allocator sends arrays of a megabyte or more to the process's pool
// and smaller ones to the system's allocator.
TEST(ExtractionMemoryPoolTest, LargeArraysOfThePooledAllocatorComeFromTheSharedPool) {
  ExtractionMemoryPool& shared = ExtractionMemoryPool::Shared();
  shared.ReleaseAll();
  const uint64_t* large = nullptr;
  {
    std::vector<uint64_t, PooledAllocator<uint64_t>> list(kMiB / sizeof(uint64_t));
    large = list.data();
    std::vector<uint64_t, PooledAllocator<uint64_t>> small(kMiB / sizeof(uint64_t) - 1);
  }
  EXPECT_EQ(shared.KeptBlocks(), 1u);
  std::vector<uint64_t, PooledAllocator<uint64_t>> again(kMiB / sizeof(uint64_t));
  EXPECT_EQ(again.data(), large);
  EXPECT_EQ(shared.KeptBlocks(), 0u);
}

}  // namespace
