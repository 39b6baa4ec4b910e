#include "taskmanager/serialtaskqueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

using testing::ElementsAre;

namespace {

TEST(SerialTaskQueueTest, RunsJobsInOrderOneAtATime) {
  SerialTaskQueue queue;
  std::mutex mutex;
  std::vector<char> order;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  for (char name : {'A', 'B', 'C'}) {
    queue.AddJob([&, name] {
      if (++running > 1) ++overlap;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(name);
      }
      --running;
    });
  }
  queue.WaitForAll();
  EXPECT_THAT(order, ElementsAre('A', 'B', 'C'));
  EXPECT_EQ(overlap.load(), 0);
  EXPECT_EQ(queue.GetWorkerThreadIds().size(), 1u);
}

TEST(SerialTaskQueueTest, ClearFromInsideAJobDropsTheRestWithoutJoining) {
  std::atomic<int> runs{0};
  // The promise outlives the queue: the worker may still be inside
  // set_value when the waiting thread moves on.
  std::promise<void> cleared;
  {
    SerialTaskQueue queue;
    queue.AddJob([&] {
      queue.Clear();
      cleared.set_value();
    });
    queue.AddJob([&runs] { ++runs; });
    cleared.get_future().wait();
    queue.AddJob([&runs] { ++runs; });  // dropped: the queue has ended
    queue.WaitForAll();
  }  // the destructor joins the ended worker
  EXPECT_EQ(runs.load(), 0);
}

TEST(SerialTaskQueueTest, ClearDropsQueuedJobsAndTheQueueAcceptsNoMore) {
  SerialTaskQueue queue;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  queue.AddJob([released] { released.wait(); });
  for (int i = 0; i < 3; ++i) queue.AddJob([&runs] { ++runs; });
  std::thread clearer([&queue] { queue.Clear(); });
  // The first job holds the worker, so only the clear can end this wait:
  // the counting jobs are dropped before that job is released.
  queue.WaitForAll();
  release.set_value();
  clearer.join();
  queue.AddJob([&runs] { ++runs; });
  queue.WaitForAll();
  EXPECT_EQ(runs.load(), 0);
  EXPECT_TRUE(queue.GetWorkerThreadIds().empty());
}

}  // namespace
