// TCF files (HDF5): the image choice, frames, channels and plane reads.
// Much of what this reaches is the HDF5 library's own parser.
#include "foundation/voxels/openers.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".tcf");
  if (path.empty()) return 0;
  velquor_fuzz::ReadSmallPlanes(OpenTCF(path.string(), 0));
  return 0;
}
