// LIF files: the header, the memory-block map and plane reads.
#include "foundation/voxels/readers/openers.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".lif");
  if (path.empty()) return 0;
  velquor_fuzz::ReadSmallPlanes(OpenLIF(path.string()));
  return 0;
}
