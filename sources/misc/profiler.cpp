#include "misc/profiler.h"

#include <functional>

void Profiler::GetCounter(int32_t threadId, bool busy) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_busy[threadId] = busy;
}

bool Profiler::IsBusy(int32_t threadId) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_busy.find(threadId);
  return it != m_busy.end() && it->second;
}

Profiler& GetProfiler() {
  static Profiler* profiler = new Profiler;
  return *profiler;
}

uint32_t ThreadIdOf(std::thread::id id) {
  const size_t hash = std::hash<std::thread::id>()(id);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

uint32_t CurrentThreadId() { return ThreadIdOf(std::this_thread::get_id()); }
