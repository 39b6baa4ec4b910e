#pragma once
// HoldEveryWorker: occupies each worker of a task pool with a task that
// waits for `release`, and returns only once every worker has begun one.
// A test that must know a task it queues next does not start before some
// step of its own needs this: returning as soon as the holding tasks are
// queued would let a worker that has not picked one up yet take the next
// task first (a task queued at the front, behind tasks left by an earlier
// test, or simply a worker waking late).
#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <thread>

#include "taskmanager/taskmanager.h"

namespace testing_support {

inline void HoldEveryWorker(TaskManager& pool, const std::shared_future<void>& release) {
  const size_t workers = pool.GetWorkerThreadIds().size();
  const auto started = std::make_shared<std::atomic<size_t>>(0);
  for (size_t i = 0; i < workers; ++i) {
    pool.AddTask([release, started] {
      ++*started;
      release.wait();
    });
  }
  while (started->load() < workers) std::this_thread::yield();
}

}  // namespace testing_support
