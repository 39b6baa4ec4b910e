#include "taskmanager/assemblythreads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "misc/systemqueries.h"
#include "taskmanager/taskmanager.h"

namespace {

// One Run's parts, shared with its queued helpers: a helper the pool starts
// after Run has returned still finds it, sees every part taken and ends.
class PartQueue {
 public:
  PartQueue(size_t parts, void* context, void (*call)(void*, size_t))
      : m_parts(parts), m_context(context), m_call(call) {}

  // Runs parts until none is left untaken. The context is only touched for
  // a part taken here, and Run waits for every taken part.
  void TakeParts() {
    for (size_t i = m_next++; i < m_parts; i = m_next++) {
      try {
        m_call(m_context, i);
      } catch (...) {
        KeepFailure(std::current_exception());
      }
      if (++m_done == m_parts) m_done.notify_all();
    }
  }
  void WaitUntilDone() {
    for (size_t done = m_done.load(); done != m_parts; done = m_done.load()) m_done.wait(done);
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  void KeepFailure(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (!m_failure) m_failure = std::move(failure);
  }

  const size_t m_parts;
  void* const m_context;
  void (*const m_call)(void*, size_t);
  std::atomic<size_t> m_next{0};
  std::atomic<size_t> m_done{0};
  std::mutex m_failureMutex;
  std::exception_ptr m_failure;  // guarded by m_failureMutex until every part is done
};

}  // namespace

size_t AssemblyThreads::Count(size_t requested, size_t work, size_t parallelMinimum) {
  if (work < parallelMinimum) return 1;
  if (requested > 0) return requested;
  return GetUsableProcessorCount();
}

void AssemblyThreads::RunOnPool(size_t parts, size_t threads, void* context, PartCall call) {
  const auto queue = std::make_shared<PartQueue>(parts, context, call);
  TaskManager& pool = TaskManager::GetInstance();
  for (size_t helper = 1; helper < threads; ++helper) {
    try {
      pool.AddTask([queue] { queue->TakeParts(); });
    } catch (const std::bad_alloc&) {
      break;  // fewer helpers: the calling thread takes what they would have
    }
  }
  queue->TakeParts();
  queue->WaitUntilDone();
}
