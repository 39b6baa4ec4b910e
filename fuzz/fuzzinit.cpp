// Linked into every fuzz executable (not into the tests' replays): the
// readers' memory budget is lowered to a quarter of libFuzzer's RSS limit,
// so that an input claiming a plane the machine could hold but the run may
// not is refused as it would be on a smaller machine, instead of being
// reported as out-of-memory.
#include <cstdint>

#include "foundation/voxels/readers/shared/imagebounds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ImageBounds::SetMemoryBudget(uint64_t(512) << 20);
  return 0;
}
