#pragma once
// The process-wide debug profiler: which engine threads are busy. Worker
// loops mark themselves busy just before a task and idle just after. Any
// thread may call it.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class Profiler {
 public:
  // Records `busy` as the state of thread `threadId`, creating its entry on
  // first use.
  void GetCounter(int32_t threadId, bool busy);
  // The state last recorded for a thread; false when never recorded.
  bool IsBusy(int32_t threadId) const;

  // What a thread is doing beyond busy and idle: the memory reserver marks a
  // thread kThrottled while it waits for its bytes and kWorking afterwards.
  enum ThreadState : int { kIdle = 0, kWorking = 1, kThrottled = 2 };
  void SetThreadState(int32_t threadId, ThreadState state);
  // kIdle when never recorded.
  ThreadState GetThreadState(int32_t threadId) const;
  // The RAM budget last reported by a memory reserver, and its bytes in use.
  void SetMemoryLimit(uint64_t bytes);
  void SetMemoryInUse(uint64_t bytes);
  uint64_t GetMemoryLimit() const;
  uint64_t GetMemoryInUse() const;

  // A pool's workers, shown together by the diagnostics view: stores the
  // list under `name` (replacing an earlier one) and marks every listed
  // thread kIdle.
  void RegisterThreadPool(const std::string& name, const std::vector<int32_t>& threadIds);
  // Every registered pool, by name, each with its threads in registration
  // order. A copy, so a reader never sees a pool in the middle of a change.
  std::vector<std::pair<std::string, std::vector<int32_t>>> GetThreadPools() const;

 private:
  mutable std::mutex m_mutex;
  std::map<int32_t, bool> m_busy;                // guarded by m_mutex
  std::map<int32_t, ThreadState> m_threadState;  // guarded by m_mutex
  std::map<std::string, std::vector<int32_t>> m_threadPools;  // guarded by m_mutex
  uint64_t m_memoryLimit = 0;                    // guarded by m_mutex
  uint64_t m_memoryInUse = 0;                    // guarded by m_mutex
};

// Created on first call, never destroyed.
Profiler& GetProfiler();

// A 32-bit id for a thread, the one the profiler and the pools report.
uint32_t ThreadIdOf(std::thread::id id);
uint32_t CurrentThreadId();
