// CZI files: the segment parser and the reads of the sub-blocks it maps.
#include "foundation/voxels/readers/openers.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".czi");
  if (path.empty()) return 0;
  velquor_fuzz::ReadSmallPlanes(OpenCZI(path.string()));
  return 0;
}
