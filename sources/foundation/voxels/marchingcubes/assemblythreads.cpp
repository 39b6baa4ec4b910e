/*
 * Chooses a thread count, never zero even when hardware_concurrency cannot tell and returns 0.
 */
#include "foundation/voxels/marchingcubes/assemblythreads.h"

#include <algorithm>

size_t AssemblyThreads::Count(size_t requested, size_t work, size_t parallelMinimum) {
  if (work < parallelMinimum) return 1;
  if (requested > 0) return requested;
  return std::max(1u, std::thread::hardware_concurrency());
}
