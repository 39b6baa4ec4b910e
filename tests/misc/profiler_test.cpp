/*
 * Exercises the registry of thread pools and the table of thread states, first from one thread and
 * then with a writer and a reader at once.
 */
#include "misc/profiler.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Pools = std::vector<std::pair<std::string, std::vector<int32_t>>>;

TEST(ProfilerTest, ARegisteredPoolReplacesItsEarlierListAndStartsIdle) {
  Profiler profiler;
  EXPECT_TRUE(profiler.GetThreadPools().empty());
  // Set before any pool names thread 7, so the idle state at the end can only come from
  // registering.
  profiler.SetThreadState(7, Profiler::kThrottled);
  profiler.RegisterThreadPool("Project IO", {7, 8});
  profiler.RegisterThreadPool("LZ4 Compression", {3});
  profiler.RegisterThreadPool("Project IO", {9, 7});
  EXPECT_EQ(profiler.GetThreadPools(),
            (Pools{{"LZ4 Compression", {3}}, {"Project IO", {9, 7}}}));
  EXPECT_EQ(profiler.GetThreadState(7), Profiler::kIdle);
}

// Workers change their states while a reader walks the pools: the reader
// gets whole copies (run under the sanitizers this shows a missing lock).
TEST(ProfilerTest, PoolsCanBeReadWhileWorkersRegisterAndReport) {
  Profiler profiler;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int32_t i = 0; i < 2000; ++i) {
      // The remainder keeps to seven names, so later rounds replace lists while the reader walks
      // them; a list without exactly two ids counts as torn.
      profiler.RegisterThreadPool("pool " + std::to_string(i % 7), {i, i + 1});
      profiler.SetThreadState(i, Profiler::kWorking);
    }
    done = true;
  });
  size_t torn = 0;
  while (!done)
    for (const auto& [name, ids] : profiler.GetThreadPools()) torn += ids.size() == 2 ? 0 : 1;
  // The join must come before the final count and before the profiler goes out of scope.
  writer.join();
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(profiler.GetThreadPools().size(), 7u);
}

}  // namespace
