#include "misc/addressspacefit.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// What one allocator arena reserves on a 64-bit system.
constexpr uint64_t kArenaBytes = 64 * kMiB;

void BoundArenas(uint64_t cap) {
  // At most an eighth of the cap in arenas, and two at least.
  const uint64_t arenas = std::max<uint64_t>(2, cap / 8 / kArenaBytes);
  mallopt(M_ARENA_MAX, static_cast<int>(std::min<uint64_t>(arenas, 64)));
}

void BoundStacks(uint64_t cap) {
  pthread_attr_t defaults;
  if (pthread_getattr_default_np(&defaults) != 0) return;
  size_t stack = 0;
  // A thousandth of the cap (3 MiB under 3 GiB), 1 MiB at least; never
  // more than the stacks would have had.
  const size_t fitted = static_cast<size_t>(std::max<uint64_t>(kMiB, cap / 1024));
  if (pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > fitted &&
      pthread_attr_setstacksize(&defaults, fitted) == 0)
    pthread_setattr_default_np(&defaults);
  pthread_attr_destroy(&defaults);
}

// Made while the engine's code loads, before it starts a thread.
__attribute__((constructor)) void FitThreadsAsTheEngineLoads() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  BoundArenas(limit.rlim_cur);
  BoundStacks(limit.rlim_cur);
}

}  // namespace
