// JPEG files: described and their first plane read through the opener.
#include "foundation/voxels/readers/openers.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".jpg");
  if (!path.empty()) velquor_fuzz::ReadFirstPlane(OpenJPEGs({path.string()}));
  return 0;
}
