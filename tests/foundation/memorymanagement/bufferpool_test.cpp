#include "foundation/memorymanagement/bufferpool.h"

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(BufferPoolTest, ReturnedBuffersAreHandedOutAgainUpToTheKeepCount) {
  BufferPool pool(64, 2);
  uint8_t* first = nullptr;
  {
    std::vector<std::shared_ptr<uint8_t[]>> taken = {pool.Take(), pool.Take(), pool.Take()};
    first = taken[0].get();
    taken[0][0] = 42;  // a reused buffer keeps what its last user left
  }
  EXPECT_EQ(pool.GetFreeCount(), 2u);  // the third was freed
  std::shared_ptr<uint8_t[]> again = pool.Take();
  std::shared_ptr<uint8_t[]> other = pool.Take();
  EXPECT_TRUE(again.get() == first || other.get() == first);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  pool.SetKeep(0);
  again.reset();
  EXPECT_EQ(pool.GetFreeCount(), 0u);
}

TEST(BufferPoolTest, BuffersOutliveThePoolAndThreadsShareIt) {
  std::shared_ptr<uint8_t[]> kept;
  {
    BufferPool pool(4096, 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&pool] {
        for (int i = 0; i < 200; ++i) {
          std::shared_ptr<uint8_t[]> buffer = pool.Take();
          ASSERT_TRUE(buffer);
          buffer[4095] = static_cast<uint8_t>(i);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(pool.GetFreeCount(), 8u);
    kept = pool.Take();
  }
  kept[0] = 1;  // still ours after the pool went (ASan checks)
}

// The pool's own buffers of a block of 2 MiB and more start on a huge
// page; one kept and one freed go back as they were had (ASan checks).
TEST(BufferPoolTest, ItsOwnBlockSizedBuffersStartOnAHugePage) {
  constexpr uint64_t kBlock = uint64_t{2} << 20;
  BufferPool pool(kBlock, 1);
  std::shared_ptr<uint8_t[]> first = pool.Take();
  std::shared_ptr<uint8_t[]> second = pool.Take();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first.get()) % kBlock, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second.get()) % kBlock, 0u);
  first[kBlock - 1] = 1;
  first.reset();
  second.reset();
  EXPECT_EQ(pool.GetFreeCount(), 1u);
}

}  // namespace
