#pragma once
// AssemblyThreads: the short-lived threads of the mesh assembly. The weld
// and the component search run once every raster job has finished, while
// the raster workers are idle, so a large mesh spreads its parts over as
// many threads of its own as there are cores; a small one stays on the
// calling thread, where starting threads would cost more than they save.
//
// Thread: any; Run returns once every part is done. A part must write only
// what no other part reads or writes.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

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
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i = next++; i < parts; i = next++) part(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
  }

  // Cuts `count` items into `stretches` stretches of about equal length
  // and runs part(s, first, last) for each stretch s, [first, last), on as
  // many threads.
  template <typename Part>
  static void RunStretches(size_t count, size_t stretches, Part part) {
    Run(stretches, stretches, [&](size_t s) { part(s, count * s / stretches, count * (s + 1) / stretches); });
  }
};
