#include "taskmanager/taskmanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/logcapture.h"
#include "support/threadsrefused.h"
#include "support/waituntil.h"
#include "taskmanager/steppedtaskmanager.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Holds a pool's only worker inside a task until Release.
class Gate {
 public:
  TaskManager::Task* BlockingTask() {
    return new TaskManager::Task([this] {
      entered_.set_value();
      release_.get_future().wait();
    });
  }
  void WaitEntered() { entered_.get_future().wait(); }
  void Release() { release_.set_value(); }

 private:
  std::promise<void> entered_;
  std::promise<void> release_;
};

TEST(TaskManagerTest, DefaultPoolUsesAllHardwareThreadsButOneAndAtLeastTwo) {
  EXPECT_EQ(TaskManager::DefaultWorkerCount(0), 2);
  EXPECT_EQ(TaskManager::DefaultWorkerCount(1), 2);
  EXPECT_EQ(TaskManager::DefaultWorkerCount(2), 2);
  EXPECT_EQ(TaskManager::DefaultWorkerCount(3), 2);
  EXPECT_EQ(TaskManager::DefaultWorkerCount(8), 7);
}

TEST(TaskManagerTest, OneWorkerRunsTasksInOrderAndFrontTasksNext) {
  TaskManager pool;
  pool.Start(1);
  Gate gate;
  std::vector<int> order;
  pool.AddTask(gate.BlockingTask());
  gate.WaitEntered();
  for (int i = 1; i <= 3; ++i) pool.AddTask([&order, i] { order.push_back(i); });
  pool.AddTaskToFront(new TaskManager::Task([&order] { order.push_back(0); }));
  gate.Release();
  pool.WaitForAll();
  EXPECT_THAT(order, ElementsAre(0, 1, 2, 3));
}

// A caller that waits for all work and then runs the completions must see
// every completion of that work: a worker that stopped counting as busy
// before it queued its task's completion let some slip to a later frame.
TEST(TaskManagerTest, WaitingForAllThenUpdatingRunsEveryCompletion) {
  TaskManager pool;
  pool.Start(4);
  int missed = 0;
  for (int round = 0; round < 500; ++round) {
    int completions = 0;
    for (int i = 0; i < 4; ++i) {
      auto* task = new TaskManager::Task([] {});
      task->SetCompletion([&completions] { ++completions; });
      pool.AddTask(task);
    }
    pool.WaitForAll();
    pool.Update();
    if (completions != 4) ++missed;
    pool.Update();
  }
  EXPECT_EQ(missed, 0) << "rounds whose completions came after WaitForAll and Update";
}

// A pool stopped while its workers hand finished tasks over frees every
// one of them, completion and all, without running it: a task handed over
// just after the stop emptied the finished list stayed there, and a pool
// destroyed then leaked it.
TEST(TaskManagerTest, APoolStoppedWhileTasksFinishFreesThemUnrun) {
  int kept = 0;
  bool completionRan = false;
  for (int round = 0; round < 300; ++round) {
    const auto held = std::make_shared<int>(0);
    {
      TaskManager pool;
      pool.Start(2);
      std::atomic<int> ran{0};
      for (int i = 0; i < 4; ++i) {
        auto* task = new TaskManager::Task([&ran] { ++ran; });
        task->SetCompletion([held, &completionRan] { completionRan = true; });
        pool.AddTask(task);
      }
      while (ran.load() < 4) std::this_thread::yield();
    }
    if (held.use_count() != 1) ++kept;
  }
  EXPECT_FALSE(completionRan);
  EXPECT_EQ(kept, 0) << "rounds whose pool kept a finished task";
}

TEST(TaskManagerTest, StartWithZeroKeepsTasksPendingAndStopLeavesThem) {
  TaskManager pool;
  pool.Start(0);
  std::atomic<int> runs{0};
  pool.AddTask([&runs] { ++runs; });
  pool.Stop();
  EXPECT_TRUE(pool.GetWorkerThreadIds().empty());
  pool.Start(2);
  pool.WaitForAll();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(pool.GetWorkerThreadIds().size(), 2u);
}

// A waiting thread that takes pending tasks runs them in order on itself,
// counts as busy meanwhile (WaitForAll waits for it) and leaves their
// completions for Update; with nothing pending it runs nothing.
TEST(TaskManagerTest, RunOnePendingRunsTheNextTaskOnTheCallerAndLeavesItsCompletion) {
  TaskManager pool;
  pool.Start(0);
  EXPECT_FALSE(pool.RunOnePending());
  std::vector<int> order;
  std::vector<std::thread::id> ranOn;
  std::atomic<bool> waitReturned{false};
  std::thread waiter;
  auto* first = new TaskManager::Task([&] {
    ranOn.push_back(std::this_thread::get_id());
    order.push_back(1);
    waiter = std::thread([&] {
      pool.WaitForAll();
      waitReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waitReturned.load()) << "WaitForAll returned while a task ran on the caller";
  });
  first->SetCompletion([&order] { order.push_back(10); });
  pool.AddTask(first);
  EXPECT_TRUE(pool.RunOnePending());
  waiter.join();
  EXPECT_TRUE(waitReturned.load());
  pool.AddTask([&] {
    ranOn.push_back(std::this_thread::get_id());
    order.push_back(2);
  });
  pool.AddTask([&order] { order.push_back(3); });
  EXPECT_TRUE(pool.RunOnePending());
  EXPECT_THAT(order, ElementsAre(1, 2)) << "one task a call, in order";
  EXPECT_TRUE(pool.RunOnePending());
  EXPECT_FALSE(pool.RunOnePending());
  EXPECT_THAT(ranOn, ElementsAre(std::this_thread::get_id(), std::this_thread::get_id()));
  pool.Update();
  EXPECT_THAT(order, ElementsAre(1, 2, 3, 10));
}

TEST(TaskManagerTest, StopLetsTheRunningTaskFinishAndDropsPendingOnes) {
  TaskManager pool;
  pool.Start(1);
  Gate gate;
  std::atomic<int> dropped{0};
  bool completionRan = false;
  TaskManager::Task* running = gate.BlockingTask();
  running->SetCompletion([&completionRan] { completionRan = true; });
  pool.AddTask(running);
  gate.WaitEntered();
  for (int i = 0; i < 2; ++i) pool.AddTask([&dropped] { ++dropped; });
  std::thread stopper([&pool] { pool.Stop(); });
  // The running task holds the only worker, so only the stop can end this
  // wait: the pending tasks are dropped before the task is released.
  pool.WaitForAll();
  gate.Release();  // Stop is waiting for this task to finish
  stopper.join();
  pool.Update();
  EXPECT_EQ(dropped.load(), 0);
  EXPECT_FALSE(completionRan);
  EXPECT_TRUE(pool.GetWorkerThreadIds().empty());
}

TEST(TaskManagerTest, ClearPendingDropsOnlyTasksNotYetTaken) {
  TaskManager pool;
  pool.Start(1);
  Gate gate;
  std::atomic<int> runs{0};
  pool.AddTask(gate.BlockingTask());
  gate.WaitEntered();
  for (int i = 0; i < 5; ++i) pool.AddTask([&runs] { ++runs; });
  pool.ClearPending();
  pool.AddTask([&runs] { runs += 100; });
  gate.Release();
  pool.WaitForAll();
  EXPECT_EQ(runs.load(), 100);
}

// Pools with nothing pending or running, in each way a pool gets there.
// The wait runs on another thread so that a hang fails with the state's name
// instead of stalling the suite.
TEST(TaskManagerTest, WaitForAllOnAnIdlePoolReturnsAtOnce) {
  struct Case {
    const char* state;
    std::function<void(TaskManager&)> prepare;
  };
  const Case cases[] = {
      {"new, nothing added", [](TaskManager&) {}},
      {"started without workers", [](TaskManager& pool) { pool.Start(0); }},
      {"pending tasks cleared before any worker took them",
       [](TaskManager& pool) {
         pool.Start(0);
         pool.AddTask([] {});
         pool.ClearPending();
       }},
      {"its tasks have run",
       [](TaskManager& pool) {
         std::atomic<int> runs{0};
         for (int i = 0; i < 4; ++i) pool.AddTask([&runs] { ++runs; });
         ASSERT_TRUE(testing_support::WaitUntil([&runs] { return runs == 4; }, std::chrono::seconds(10),
                                                "four tasks running"));
       }},
      {"stopped", [](TaskManager& pool) { pool.Stop(); }},
  };
  for (const Case& c : cases) {
    TaskManager pool;
    c.prepare(pool);
    std::future<void> waited = std::async(std::launch::async, [&pool] { pool.WaitForAll(); });
    const bool returned = waited.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "WaitForAll did not return on a pool: " << c.state;
    if (!returned) pool.Start(1);  // a new idle worker wakes the waiter before the pool goes
  }
}

// A main thread waiting on the pool wakes as a job is posted for it, a task
// is added or a task ends, long before its timeout; with nothing happening
// it waits the timeout out, and a count it has not seen ends the wait at once.
TEST(TaskManagerTest, WaitForEventWakesForQueuedOrEndedWorkAndOtherwiseTimesOut) {
  using std::chrono::steady_clock;
  constexpr std::chrono::microseconds kLong = std::chrono::seconds(30);
  TaskManager pool;
  pool.Start(1);
  Gate gate;
  pool.AddTask(gate.BlockingTask());
  gate.WaitEntered();
  const struct {
    const char* event;
    std::function<void()> cause;
  } cases[] = {
      {"a main-thread job", [&pool] { pool.RunOnMainThread([] {}); }},
      {"a task added", [&pool] { pool.AddTask([] {}); }},
      {"the worker's task ending", [&gate] { gate.Release(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const uint64_t seen = pool.GetEventCount();
    std::thread cause([&c] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      c.cause();
    });
    const auto start = steady_clock::now();
    pool.WaitForEvent(seen, kLong);
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(pool.GetEventCount(), seen);
    cause.join();
  }
  pool.WaitForAll();
  pool.Update();
  const uint64_t seen = pool.GetEventCount();
  auto start = steady_clock::now();
  pool.WaitForEvent(seen, std::chrono::milliseconds(50));
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(50));
  start = steady_clock::now();
  pool.WaitForEvent(seen - 1, kLong);
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(TaskManagerTest, CompletionsAndJobsRunInUpdateInOrder) {
  TaskManager pool;
  std::vector<std::string> events;
  auto* task = new TaskManager::Task([] {});
  task->SetCompletion([&events] { events.push_back("completion"); });
  pool.AddTask(task);
  pool.WaitForAll();
  std::vector<std::thread> posters;
  for (int i = 0; i < 3; ++i) {
    posters.emplace_back([&pool, &events, i] {
      pool.RunOnMainThread([&events, i] { events.push_back("job"); });
    });
  }
  for (auto& t : posters) t.join();
  pool.Update();
  EXPECT_THAT(events, ElementsAre("completion", "job", "job", "job"));
  pool.Update();
  EXPECT_EQ(events.size(), 4u);
}

TEST(TaskManagerTest, UpdateOneRunsOneJobPerCall) {
  SteppedTaskManager pool;
  int runs = 0;
  for (int i = 0; i < 3; ++i) pool.RunOnMainThread([&runs] { ++runs; });
  for (int expected = 1; expected <= 3; ++expected) {
    static_cast<TaskManager&>(pool).Update();
    EXPECT_EQ(runs, expected);
  }
}

TEST(TaskManagerTest, AJobMayPostAnotherJobWhichRunsInTheNextUpdate) {
  TaskManager pool;
  std::vector<int> order;
  pool.RunOnMainThread([&] {
    order.push_back(1);
    pool.RunOnMainThread([&order] { order.push_back(2); });
  });
  pool.Update();
  EXPECT_THAT(order, ElementsAre(1));
  pool.Update();
  EXPECT_THAT(order, ElementsAre(1, 2));
}

TEST(TaskManagerTest, ThrowingWorkAndJobsAreLoggedAndThePoolGoesOn) {
  testing_support::LogCapture log;
  TaskManager pool;
  pool.Start(1);
  std::atomic<int> runs{0};
  pool.AddTask([] { throw std::runtime_error("disk gone"); });
  pool.AddTask([&runs] { ++runs; });
  pool.WaitForAll();
  pool.RunOnMainThread([] { throw std::runtime_error("bad job"); });
  pool.RunOnMainThread([&runs] { ++runs; });
  pool.Update();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_THAT(log.Text(), HasSubstr("disk gone"));
  EXPECT_THAT(log.Text(), HasSubstr("bad job"));
}

// A task whose work runs out of memory or threads completes with what it
// threw: its completion runs, WaitForAll returns and the worker goes on.
TEST(TaskManagerTest, WorkThatCannotAllocateOrStartAThreadCompletesWithItsFailure) {
  const std::function<void()> faults[] = {
      [] { throw std::bad_alloc(); },
      [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
  };
  for (const auto& fault : faults) {
    testing_support::LogCapture log;
    TaskManager pool;
    ASSERT_EQ(pool.Start(1), 1);
    std::exception_ptr failure;
    auto* task = new TaskManager::Task(fault);
    task->SetCompletion([task, &failure] { failure = task->GetFailure(); });
    pool.AddTask(task);
    std::atomic<int> runs{0};
    pool.AddTask([&runs] { ++runs; });
    pool.WaitForAll();
    pool.Update();
    EXPECT_EQ(runs.load(), 1);
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), std::exception);
    EXPECT_THAT(log.Text(), HasSubstr("A task's work function threw an exception"));
  }
}

// A pool that could start no worker would keep every task pending and
// every waiter waiting: it says why, for the engine's start to refuse it.
// Once threads can be had again it runs as any other.
TEST(TaskManagerTest, APoolThatCouldStartNoWorkerSaysWhy) {
  testing_support::LogCapture log;
  TaskManager pool;
  {
    testing_support::ThreadsRefused refused;
    EXPECT_EQ(pool.Start(3), 0);
  }
  // The system's cause follows.
  EXPECT_THAT(pool.GetStartFailure(), testing::MatchesRegex("no worker thread could be started: .+"));
  EXPECT_EQ(log.Text(), "") << "the engine's start tells it, once";
  ASSERT_EQ(pool.Start(2), 2);
  EXPECT_EQ(pool.GetStartFailure(), "");
  std::atomic<int> runs{0};
  pool.AddTask([&runs] { ++runs; });
  pool.WaitForAll();
  EXPECT_EQ(runs.load(), 1);
  // Asked for none, a pool has not failed.
  pool.Start(0);
  EXPECT_EQ(pool.GetStartFailure(), "");
}

TEST(TaskManagerTest, PoolsAreDestroyedThroughTheBaseClass) {
  std::unique_ptr<TaskManager> pool = std::make_unique<SteppedTaskManager>();
  std::atomic<int> runs{0};
  pool->AddTask([&runs] { ++runs; });
  pool->WaitForAll();
  pool.reset();
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
