// TCF files (HDF5): the image choice, frames, channels and plane reads.
// Most of what this reaches is the HDF5 library's own parser, which is not
// hardened against damaged files: libhdf5 1.10 overruns its buffers on
// damaged object headers within seconds of fuzzing, and keeps library
// state that LeakSanitizer reports as lost. Run it with
//   ASAN_OPTIONS=detect_leaks=0:suppressions=fuzz/hdf5.supp
// so that findings whose stack ends inside libhdf5 (the library's, not
// ours) don't stop the run.
#include "foundation/voxels/openers.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".tcf");
  if (path.empty()) return 0;
  velquor_fuzz::ReadSmallPlanes(OpenTCF(path.string(), 0));
  return 0;
}
