/*
 * Shares out indexed chunks through one atomic counter. The caller and the helpers each claim
 * indices until none is left, then add their own tally to `done` under the mutex, and the caller
 * sleeps until the total reaches `count`.
 */
#include "taskmanager/chunkedwork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "taskmanager/taskmanager.h"

namespace {

// Shared with the helper tasks, which may outlive the call: a helper that
// starts late only reads `next`.
struct ChunkedWorkState {
  // A copy, so that a helper outliving the call still owns a valid function object.
  std::function<void(int)> chunk;
  int count = 0;
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable allDone;
  int done = 0;  // guarded by mutex

  void TakeChunks() {
    int finished = 0;
    for (int index = next++; index < count; index = next++) {
      chunk(index);
      ++finished;
    }
    if (finished == 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    done += finished;
    if (done == count) allDone.notify_all();
  }
};

}  // namespace

void ChunkedWork::Run(TaskManager* pool, int helpers, int count, const std::function<void(int)>& chunk) {
  if (count <= 0) return;
  // The caller is one of the threads, so 5 chunks with 8 helpers offered need only min(8, 4) = 4.
  const int joining = pool == nullptr ? 0 : std::min(helpers, count - 1);
  if (joining <= 0) {
    for (int index = 0; index < count; ++index) chunk(index);
    return;
  }
  auto state = std::make_shared<ChunkedWorkState>();
  state->chunk = chunk;
  state->count = count;
  for (int helper = 0; helper < joining; ++helper)
    pool->AddTaskToFront(new TaskManager::Task([state] { state->TakeChunks(); }));
  state->TakeChunks();
  std::unique_lock<std::mutex> lock(state->mutex);
  state->allDone.wait(lock, [&] { return state->done == state->count; });
}
