#include "taskmanager/chunkedwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "taskmanager/taskmanager.h"

namespace {

// Every chunk runs exactly once, on the caller and the workers, whatever
// the pool: none, idle workers, more helpers asked for than chunks.
TEST(ChunkedWorkTest, EveryChunkRunsOnceAndTheWorkersJoinIn) {
  TaskManager pool;
  pool.Start(3);
  struct Case {
    TaskManager* pool;
    int helpers, count;
  } cases[] = {{nullptr, 4, 7}, {&pool, 3, 200}, {&pool, 8, 2}, {&pool, 3, 1}, {&pool, 3, 0}};
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> runs(size_t(c.count));
    std::mutex mutex;
    std::set<std::thread::id> threads;
    ChunkedWork::Run(c.pool, c.helpers, c.count, [&](int index) {
      ++runs[size_t(index)];
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (int index = 0; index < c.count; ++index) EXPECT_EQ(runs[size_t(index)], 1) << index << " of " << c.count;
    if (c.pool == nullptr) {
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
    if (c.count == 200) {
      EXPECT_GT(threads.size(), 1u) << "the workers joined in";
    }
  }
  pool.WaitForAll();
}

// With its only worker held by another task, and from inside a worker's
// own task, the call still ends: the caller takes every chunk itself.
TEST(ChunkedWorkTest, ACallerWhoseHelpersCannotStartFinishesAlone) {
  TaskManager pool;
  pool.Start(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  pool.AddTask([&entered, released] {
    entered.set_value();
    released.wait();
  });
  entered.get_future().wait();
  std::atomic<int> runs{0};
  ChunkedWork::Run(&pool, 2, 16, [&](int) { ++runs; });
  EXPECT_EQ(runs, 16);
  release.set_value();

  std::promise<int> fromWorker;
  pool.AddTask([&] {
    std::atomic<int> inner{0};
    ChunkedWork::Run(&pool, 1, 16, [&](int) { ++inner; });
    fromWorker.set_value(inner);
  });
  EXPECT_EQ(fromWorker.get_future().get(), 16);
  pool.WaitForAll();
}

}  // namespace
