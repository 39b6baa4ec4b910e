#pragma once
// AssemblyThreads: spreads the parts of a step (of the mesh assembly, of
// copying a large mesh on its way to the screen) over the process-wide
// task pool (TaskManager::GetInstance), whose workers stay
// alive between steps, so a step costs no thread starts. The calling
// thread takes parts too and waits only for parts a worker has begun: a
// helper the pool has not reached yet (its workers busy with other rasters
// or surfaces) finds nothing left and ends at once, so a caller that is
// itself one of the pool's workers never waits for a queued task.
//
// Thread: any; Run returns once every part is done. A part must write only
// what no other part reads or writes. What a part throws is thrown by Run
// once every begun part is done (the first failure when several fail).
#include <cstddef>

class AssemblyThreads {
 public:
  // The threads for `work` items: 1 below `parallelMinimum`, otherwise
  // `requested`, where 0 asks for one a core.
  static size_t Count(size_t requested, size_t work, size_t parallelMinimum);

  // Runs part(i) for every i in [0, parts) on at most `threads` threads, the
  // calling one included; parts are taken in no fixed order.
  template <typename Part>
  static void Run(size_t parts, size_t threads, Part part) {
    if (threads > parts) threads = parts;
    if (threads <= 1) {
      for (size_t i = 0; i < parts; ++i) part(i);
      return;
    }
    RunOnPool(parts, threads, &part, [](void* context, size_t i) { (*static_cast<Part*>(context))(i); });
  }

  // Cuts `count` items into `stretches` stretches of about equal length
  // and runs part(s, first, last) for each stretch s, [first, last), on as
  // many threads.
  template <typename Part>
  static void RunStretches(size_t count, size_t stretches, Part part) {
    RunStretches(count, stretches, stretches, part);
  }
  // The same on at most `threads` threads.
  template <typename Part>
  static void RunStretches(size_t count, size_t stretches, size_t threads, Part part) {
    Run(stretches, threads, [&](size_t s) { part(s, count * s / stretches, count * (s + 1) / stretches); });
  }

 private:
  using PartCall = void (*)(void* context, size_t part);
  // Run for threads >= 2: threads - 1 helpers queued on the pool.
  static void RunOnPool(size_t parts, size_t threads, void* context, PartCall call);
};
