#pragma once
// SerialTaskQueue: one worker thread running heap-allocated jobs strictly one
// after another, in the order they were added. AddJob takes ownership of the
// job. Any thread may add and wait; Clear is the owner's (or a job's own).
// A job that throws is caught and logged. Once Clear has ended the worker
// the queue accepts nothing more: AddJob drops the job and WaitForAll
// returns at once.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "taskmanager/taskmanager.h"

class SerialTaskQueue {
 public:
  // The same one-callable job the task manager's main thread runs.
  using Job = TaskManager::Job;

  SerialTaskQueue();
  ~SerialTaskQueue();
  SerialTaskQueue(const SerialTaskQueue&) = delete;
  SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

  void AddJob(Job* job);
  void AddJob(std::function<void()> job) { AddJob(new Job(std::move(job))); }
  // Blocks until no job is queued or running, or the queue is stopping.
  void WaitForAll();
  // Drops the queued jobs unrun and ends the worker. Called from one of the
  // queue's own jobs it returns without joining; the worker ends after the
  // current job and the destructor joins it.
  void Clear();
  std::vector<uint32_t> GetWorkerThreadIds() const;

 private:
  void WorkerLoop();
  Job* TakeJob();

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_ended{false};  // the worker has been told to end for good
  std::list<Job*> m_jobs;  // guarded by m_mutex
  std::unique_ptr<std::thread> m_worker;
  std::mutex m_mutex;
  std::condition_variable m_jobAvailable;
  std::condition_variable m_idle;
};
