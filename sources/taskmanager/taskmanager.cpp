#include "taskmanager/taskmanager.h"

#include <algorithm>

#include "misc/profiler.h"
#include "misc/systemqueries.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "taskmanager/guardedcall.h"

void TaskManager::Task::Run() noexcept {
  try {
    m_work();
  } catch (...) {
    m_failure = std::current_exception();
  }
}

TaskManager::TaskManager() {
  Start(DefaultWorkerCount(GetUsableProcessorCount()));
}

TaskManager::~TaskManager() {
  Stop();
  for (Job* job : m_jobs) delete job;
  for (Task* task : m_pending) delete task;
}

TaskManager& TaskManager::GetInstance() {
  static TaskManager instance;
  return instance;
}

int TaskManager::DefaultWorkerCount(unsigned hardwareThreads) {
  // Two at least, on one or two processors too: a task that runs for long
  // (the speech recogniser's) must leave a worker to the tasks it waits for.
  return std::max(2, static_cast<int>(hardwareThreads) - 1);
}

int TaskManager::Start(int count) {
  if (m_activeWorkers.load() != 0) {
    std::unique_lock<std::mutex> lock(m_pendingMutex);
    m_progress.wait(lock, [this] {
      return (m_pending.empty() && m_activeWorkers.load() == 0) || m_stop.load();
    });
  }
  Stop();
  // Room for every worker first: a thread that runs must never be lost to a
  // failed insertion.
  m_workers.reserve(static_cast<size_t>(std::max(count, 0)));
  std::string failure;
  for (int i = 0; i < count; ++i) {
    try {
      m_workers.push_back(std::make_unique<std::thread>(&TaskManager::WorkerLoop, this));
    } catch (const std::exception& e) {
      if (i == 0) {
        failure = std::string("no worker thread could be started: ") + e.what();
      } else {
        LOG_ERROR("Only %d of %d worker threads could be started: %s", i, count, e.what());
      }
      break;
    }
  }
  std::lock_guard<std::mutex> lock(m_startMutex);
  m_startFailure = failure;
  return static_cast<int>(m_workers.size());
}

std::string TaskManager::GetStartFailure() const {
  std::lock_guard<std::mutex> lock(m_startMutex);
  return m_startFailure;
}

void TaskManager::Stop() {
  if (m_workers.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    for (Task* task : m_pending) delete task;
    m_pending.clear();
    m_stop = true;
    m_taskAvailable.notify_all();
    // Waiters return once the pool is stopping, not when its last task ends.
    m_progress.notify_all();
  }
  for (auto& worker : m_workers) {
    m_taskAvailable.notify_all();
    worker->join();
  }
  m_workers.clear();
  // Only once the workers are gone: one that saw the pool running may
  // still be handing its finished task over.
  {
    std::lock_guard<std::mutex> lock(m_finishedMutex);
    for (Task* task : m_finished) delete task;
    m_finished.clear();
  }
  m_stop = false;
}

void TaskManager::AddTask(Task* task) { AddPending(task, false); }

void TaskManager::AddTaskToFront(Task* task) { AddPending(task, true); }

void TaskManager::AddPending(Task* task, bool front) {
  std::list<Task*> node;
  try {
    node.push_back(task);
  } catch (...) {
    delete task;
    throw;
  }
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    if (!m_stop.load()) {
      m_pending.splice(front ? m_pending.begin() : m_pending.end(), node);
      ++m_events;
    }
  }
  if (!node.empty()) {
    delete task;  // the pool is stopping: dropped unrun
    return;
  }
  m_taskAvailable.notify_one();
  m_progress.notify_all();
}

void TaskManager::RunOnMainThread(Job* job) {
  {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_jobs.push_back(job);
  }
  NoteEvent();
}

void TaskManager::NoteEvent() {
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    ++m_events;
  }
  m_progress.notify_all();
}

void TaskManager::WaitForEvent(uint64_t seen, std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(m_pendingMutex);
  m_progress.wait_for(lock, timeout, [&] { return m_events.load() != seen || m_stop.load(); });
}

void TaskManager::ClearPending() {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  for (Task* task : m_pending) delete task;
  m_pending.clear();
  m_taskAvailable.notify_all();
}

void TaskManager::WaitForAll() {
  std::unique_lock<std::mutex> lock(m_pendingMutex);
  m_progress.wait(lock, [this] {
    return (m_pending.empty() && m_activeWorkers.load() == 0) || m_stop.load();
  });
}

bool TaskManager::RunOnePending() {
  std::list<Task*> taken;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    if (m_pending.empty() || m_stop.load()) return false;
    ++m_activeWorkers;
    taken.splice(taken.end(), m_pending, m_pending.begin());
  }
  RunTask(*taken.front(), static_cast<int32_t>(CurrentThreadId()));
  HandOver(taken);
  --m_activeWorkers;
  NoteEvent();
  return true;
}

std::vector<uint32_t> TaskManager::GetWorkerThreadIds() const {
  std::vector<uint32_t> ids;
  for (const auto& worker : m_workers) ids.push_back(ThreadIdOf(worker->get_id()));
  return ids;
}

bool TaskManager::TakeTask(std::list<Task*>& taken) {
  std::unique_lock<std::mutex> lock(m_pendingMutex);
  for (;;) {
    if (!m_pending.empty()) {
      ++m_activeWorkers;
      taken.splice(taken.end(), m_pending, m_pending.begin());
      return true;
    }
    if (m_stop.load()) return false;
    m_progress.notify_all();
    m_taskAvailable.wait(lock);
  }
}

void TaskManager::WorkerLoop() noexcept {
  const int32_t threadId = static_cast<int32_t>(CurrentThreadId());
  std::list<Task*> taken;
  while (!m_stop.load() && TakeTask(taken)) {
    // A task taken while the pool stops is dropped unrun.
    if (!m_stop.load()) RunTask(*taken.front(), threadId);
    // The completion is queued before the task stops counting as active, so
    // that WaitForAll followed by Update runs every completion of the work
    // it waited for.
    HandOver(taken);
    --m_activeWorkers;
    NoteEvent();
  }
  VQASSERT(m_activeWorkers.load() >= 0, "m_activeWorkers >= 0");
  m_progress.notify_all();
}

void TaskManager::RunTask(Task& task, int32_t threadId) noexcept {
  // The profile is a side note: a failure to record it never stops the work.
  RunGuarded("The profiler", [threadId] { GetProfiler().GetCounter(threadId, true); });
  task.Run();
  RunGuarded("The profiler", [threadId] { GetProfiler().GetCounter(threadId, false); });
  if (task.GetFailure()) LogFailure("A task's work function", task.GetFailure());
}

void TaskManager::HandOver(std::list<Task*>& taken) noexcept {
  Task* task = taken.front();
  if (task->HasCompletion() && !m_stop.load()) {
    std::lock_guard<std::mutex> lock(m_finishedMutex);
    m_finished.splice(m_finished.end(), taken);
    return;
  }
  taken.clear();
  delete task;
}

void TaskManager::Update() {
  RunCompletions(SIZE_MAX);
  RunJobs(SIZE_MAX);
}

void TaskManager::UpdateOne() {
  RunCompletions(1);
  RunJobs(1);
}

void TaskManager::RunCompletions(size_t limit) {
  std::lock_guard<std::mutex> lock(m_finishedMutex);
  for (size_t done = 0; done < limit && !m_finished.empty(); ++done) {
    Task* task = m_finished.front();
    m_finished.pop_front();
    RunGuarded("A task's completion", [task] { task->RunCompletion(); });
    delete task;
  }
}

// The jobs are taken out of the list before they run, so a job may post
// further jobs without deadlocking; those run in a later call.
void TaskManager::RunJobs(size_t limit) {
  std::list<Job*> batch;
  {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (limit >= m_jobs.size()) {
      batch.swap(m_jobs);
    } else {
      auto end = m_jobs.begin();
      std::advance(end, limit);
      batch.splice(batch.end(), m_jobs, m_jobs.begin(), end);
    }
  }
  for (Job* job : batch) {
    RunGuarded("A main-thread job", [job] { job->Run(); });
    delete job;
  }
}
