#pragma once
// The process-wide debug profiler: which engine threads are busy. Worker
// loops mark themselves busy just before a task and idle just after. Any
// thread may call it.
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class Profiler {
 public:
  // Records `busy` as the state of thread `threadId`, creating its entry on
  // first use.
  void GetCounter(int32_t threadId, bool busy);
  // The state last recorded for a thread; false when never recorded.
  bool IsBusy(int32_t threadId) const;

 private:
  mutable std::mutex m_mutex;
  std::map<int32_t, bool> m_busy;  // guarded by m_mutex
};

// Created on first call, never destroyed.
Profiler& GetProfiler();

// A 32-bit id for a thread, the one the profiler and the pools report.
uint32_t ThreadIdOf(std::thread::id id);
uint32_t CurrentThreadId();
