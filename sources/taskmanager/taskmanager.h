#pragma once
// TaskManager: a pool of worker threads taking heap-allocated tasks from one
// pending list, plus two lists that only the main (render) thread drains in
// Update: finished tasks waiting for their completion, and main-thread jobs
// posted from any thread.
//
// Ownership: AddTask, AddTaskToFront and RunOnMainThread take ownership of
// the pointer; the pool deletes it after running it, or unrun when it drops
// it (Stop, ClearPending, adding while stopping).
//
// Threads: AddTask, AddTaskToFront, RunOnMainThread, ClearPending and
// WaitForAll from any thread; Update and UpdateOne on the main thread only;
// Start and Stop by the owner, never from one of the pool's own workers.
//
// Locks: m_pendingMutex (pending list, all condition waits),
// m_finishedMutex (finished list), m_jobMutex (main-thread jobs),
// m_startMutex (the start's failure). No thread holds two at once.
//
// Failures: a work function that throws (std::bad_alloc, std::system_error
// or anything else) ends there; the task keeps what it threw (GetFailure),
// the failure is logged and the task completes as any other, so nothing
// waits for a task that died. A throwing completion or job is logged too;
// the pool goes on. A task travels through the pool in the list node it was
// queued in, so once queued no step of its way allocates.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TaskManager {
 public:
  class Task {
   public:
    explicit Task(std::function<void()> work) : m_work(std::move(work)) {}
    // Runs the work; what it throws ends it and is kept as the failure.
    void Run() noexcept;
    // What the work threw; null when it returned or has not run.
    std::exception_ptr GetFailure() const { return m_failure; }
    void RunCompletion() {
      if (m_completion) m_completion();
    }
    bool HasCompletion() const { return static_cast<bool>(m_completion); }
    void SetCompletion(std::function<void()> completion) { m_completion = std::move(completion); }

   private:
    std::function<void()> m_work;
    std::function<void()> m_completion;
    std::exception_ptr m_failure;
  };

  class Job {
   public:
    explicit Job(std::function<void()> function) : m_function(std::move(function)) {}
    void Run() { m_function(); }

   private:
    std::function<void()> m_function;
  };

  // Starts one worker per hardware thread but one (at least one).
  TaskManager();
  // Stops the pool; queued main-thread jobs and the completions of finished
  // tasks are dropped unrun.
  virtual ~TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  // The process-wide pool, created on first call.
  static TaskManager& GetInstance();
  // Workers of the default pool for a machine reporting `hardwareThreads`:
  // all but one, and two at least.
  static int DefaultWorkerCount(unsigned hardwareThreads);

  // Waits for a busy pool to become idle, stops it, then starts `count`
  // workers (none for zero or less). Returns the number started: fewer when
  // the system refuses further threads; the pool then runs with those it
  // has, and the reason is logged, or kept for GetStartFailure when none
  // started.
  int Start(int count);
  // Why the last Start, asked for workers, could start none ("no worker
  // thread could be started: Resource temporarily unavailable"); "" when
  // it started one at least or was asked for none. Such a pool never runs
  // a task: whatever waits for one would wait for ever, so the engine's
  // start refuses to go on with it (EngineStartRefusal). Any thread.
  std::string GetStartFailure() const;
  // Drops every pending task and finished completion unrun and joins the
  // workers; a task being run finishes first. The pool can be started again.
  void Stop();

  // Throw std::bad_alloc when the task's list node cannot be had; the task
  // is then deleted unrun.
  void AddTask(Task* task);
  void AddTaskToFront(Task* task);
  void RunOnMainThread(Job* job);
  // Convenience forms that allocate the task or job.
  void AddTask(std::function<void()> work) { AddTask(new Task(std::move(work))); }
  void RunOnMainThread(std::function<void()> job) { RunOnMainThread(new Job(std::move(job))); }

  // Deletes the tasks not yet taken; running tasks are not touched.
  void ClearPending();
  // Blocks until nothing is pending or running, or the pool is stopping.
  void WaitForAll();
  // Runs the next pending task on the calling thread as a worker runs it
  // (a completion it sets waits for Update, as any other); false when none
  // is pending or the pool is stopping. For a thread that would otherwise
  // only wait for the pool's work to end.
  bool RunOnePending();
  std::vector<uint32_t> GetWorkerThreadIds() const;

  // Main thread: runs every waiting completion, then every main-thread job.
  // Jobs posted while this runs (also by the jobs themselves) run next time.
  virtual void Update();
  // As Update, but at most one completion and at most one job.
  void UpdateOne();

  int GetActiveWorkerCount() const { return m_activeWorkers.load(); }

  // How many times work was queued or ended here: a task added, a task
  // run (its completion queued, when it has one) or a main-thread job
  // posted. Any thread.
  uint64_t GetEventCount() const { return m_events.load(); }
  // Blocks until the event count is no longer `seen`, the pool stops or
  // `timeout` passes: a main thread waiting on the pool's work wakes the
  // moment a job or completion is queued for it, instead of at the end of
  // a fixed sleep. Any thread.
  void WaitForEvent(uint64_t seen, std::chrono::microseconds timeout);

 private:
  void AddPending(Task* task, bool front);
  // Counts an event and wakes the threads waiting for one.
  void NoteEvent();
  void WorkerLoop() noexcept;
  // Moves the next pending task into `taken`; false when the pool stops.
  bool TakeTask(std::list<Task*>& taken);
  void RunTask(Task& task, int32_t threadId) noexcept;
  // Hands the task in `taken`, which has run, to its completion or deletes it.
  void HandOver(std::list<Task*>& taken) noexcept;
  void RunCompletions(size_t limit);
  void RunJobs(size_t limit);

  std::mutex m_finishedMutex;
  std::list<Task*> m_finished;  // guarded by m_finishedMutex

  std::mutex m_jobMutex;
  std::list<Job*> m_jobs;  // guarded by m_jobMutex

  std::atomic<bool> m_stop{false};
  std::atomic<int32_t> m_activeWorkers{0};  // incremented under m_pendingMutex
  std::atomic<uint64_t> m_events{0};        // incremented under m_pendingMutex

  std::mutex m_pendingMutex;
  std::list<Task*> m_pending;  // guarded by m_pendingMutex
  std::condition_variable m_taskAvailable;
  std::condition_variable m_progress;

  // Owner-only: changed by Start and Stop.
  std::vector<std::unique_ptr<std::thread>> m_workers;

  mutable std::mutex m_startMutex;
  std::string m_startFailure;  // guarded by m_startMutex
};
