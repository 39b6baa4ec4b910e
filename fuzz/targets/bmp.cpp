// BMP files: described and their first plane read through the opener.
#include "foundation/voxels/readers/imagesequence/bmpreader.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".bmp");
  if (!path.empty()) velquor_fuzz::ReadFirstPlane(OpenBMPs({path.string()}));
  return 0;
}
