// TCF files (HDF5): the image choice, frames, channels and plane reads.
// The HDF5 library itself runs in the reader's own process, which a
// damaged file may crash; the engine must refuse such a file cleanly. The
// child's coverage does not reach the fuzzer, so inputs are found from the
// seeds and the parent's side. Run it with -malloc_limit_mb far above the
// memory the child may take, so that the child's own allowance, not the
// fuzzer's hook, ends a child that asks for too much.
#include "foundation/voxels/readers/openers.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".tcf");
  if (path.empty()) return 0;
  velquor_fuzz::ReadSmallPlanes(OpenTCF(path.string(), 0));
  return 0;
}
