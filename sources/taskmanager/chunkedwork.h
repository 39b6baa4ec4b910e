#pragma once
// ChunkedWork: runs the chunks 0 .. count - 1 of one piece of work on the
// calling thread and, alongside it, on the workers of a pool, and returns
// once every chunk has run. The caller takes chunks too, so the work
// finishes even when every worker is busy (or the pool has none): a helper
// task that starts after the last chunk was taken finds nothing to do and
// ends. Helpers go to the front of the pool's queue, since the caller waits
// for them.
//
// Threads: any thread but one that the pool must serve before it can run
// anything else; a worker of `pool` may call it (it never waits for a task
// that has not started). `chunk` runs on several threads at once, each
// index exactly once, and must not throw.
#include <functional>

class TaskManager;

class ChunkedWork {
 public:
  // At most `helpers` pool tasks join in; none without a pool.
  static void Run(TaskManager* pool, int helpers, int count, const std::function<void(int)>& chunk);
};
