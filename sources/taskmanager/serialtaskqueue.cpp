/*
 * Feeds a single worker from a list guarded by a mutex. AddJob queues and wakes, TakeJob pops the
 * front job and marks the queue busy, and WorkerLoop runs and deletes it before clearing that
 * mark. Clear raises `m_stop` and `m_ended`; only the first is lowered again after the join.
 */
#include "taskmanager/serialtaskqueue.h"

#include "misc/profiler.h"
#include "taskmanager/guardedcall.h"

// The worker starts once every member it uses has been constructed.
SerialTaskQueue::SerialTaskQueue() {
  m_worker = std::make_unique<std::thread>(&SerialTaskQueue::WorkerLoop, this);
}

SerialTaskQueue::~SerialTaskQueue() {
  Clear();
  if (m_worker && m_worker->joinable()) m_worker->join();
}

void SerialTaskQueue::AddJob(Job* job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stop.load() && !m_ended.load()) {
      m_jobs.push_back(job);
      job = nullptr;
    }
  }
  // Still set only when the list did not take the job.
  if (job != nullptr) {
    delete job;
    return;
  }
  m_jobAvailable.notify_one();
}

void SerialTaskQueue::WaitForAll() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_idle.wait(lock, [this] {
    return (m_jobs.empty() && !m_busy.load()) || m_stop.load() || m_ended.load();
  });
}

void SerialTaskQueue::Clear() {
  if (!m_worker) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Job* job : m_jobs) delete job;
    m_jobs.clear();
    m_stop = true;
    m_ended = true;
    m_jobAvailable.notify_all();
    m_idle.notify_all();
  }
  // A thread cannot join itself. `m_stop` stays true, so TakeJob returns null after the current
  // job.
  if (std::this_thread::get_id() == m_worker->get_id()) return;
  m_jobAvailable.notify_all();
  if (m_worker->joinable()) m_worker->join();
  m_worker.reset();
  m_stop = false;
}

std::vector<uint32_t> SerialTaskQueue::GetWorkerThreadIds() const {
  if (!m_worker) return {};
  return {ThreadIdOf(m_worker->get_id())};
}

SerialTaskQueue::Job* SerialTaskQueue::TakeJob() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_stop.load()) return nullptr;
    if (!m_jobs.empty()) {
      // Set under the lock that covers the pop, so WaitForAll cannot see an empty list while a
      // taken job looks idle.
      m_busy = true;
      Job* job = m_jobs.front();
      m_jobs.pop_front();
      return job;
    }
    m_idle.notify_all();
    m_jobAvailable.wait(lock);
  }
}

void SerialTaskQueue::WorkerLoop() {
  const int32_t threadId = static_cast<int32_t>(CurrentThreadId());
  while (Job* job = TakeJob()) {
    GetProfiler().GetCounter(threadId, true);
    RunGuarded("A serial queue job", [job] { job->Run(); });
    GetProfiler().GetCounter(threadId, false);
    // Deleted before `m_busy` falls, so what the job captured is gone when WaitForAll sees the
    // queue idle.
    delete job;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = false;
    m_idle.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_busy = false;
  m_idle.notify_all();
}
