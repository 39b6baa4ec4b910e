/*
 * Keeps busy flags, thread states, pool lists and two memory figures behind one mutex that every
 * method holds for its whole body. Busy flags and thread states are separate maps, so setting one
 * leaves the other as it was.
 */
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

void Profiler::SetThreadState(int32_t threadId, ThreadState state) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_threadState[threadId] = state;
}

Profiler::ThreadState Profiler::GetThreadState(int32_t threadId) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_threadState.find(threadId);
  return it == m_threadState.end() ? kIdle : it->second;
}

void Profiler::SetMemoryLimit(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_memoryLimit = bytes;
}

void Profiler::SetMemoryInUse(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_memoryInUse = bytes;
}

uint64_t Profiler::GetMemoryLimit() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_memoryLimit;
}

uint64_t Profiler::GetMemoryInUse() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_memoryInUse;
}

void Profiler::RegisterThreadPool(const std::string& name, const std::vector<int32_t>& threadIds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_threadPools[name] = threadIds;
  // Writes the map directly: SetThreadState would lock the non-recursive m_mutex again. Threads
  // dropped from a replaced list keep their last state.
  for (int32_t id : threadIds) m_threadState[id] = kIdle;
}

std::vector<std::pair<std::string, std::vector<int32_t>>> Profiler::GetThreadPools() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_threadPools.begin(), m_threadPools.end()};
}

Profiler& GetProfiler() {
  // Left allocated so that threads still running during process exit can keep using it.
  static Profiler* profiler = new Profiler;
  return *profiler;
}

uint32_t ThreadIdOf(std::thread::id id) {
  const size_t hash = std::hash<std::thread::id>()(id);
  // Folds the high half into the low one, so both affect the id: 0x0000000100000003 gives 1 ^ 3 =
  // 2.
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

uint32_t CurrentThreadId() { return ThreadIdOf(std::this_thread::get_id()); }
