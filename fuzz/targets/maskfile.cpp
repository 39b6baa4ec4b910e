// Mask files: the open (header and index) and every block of the first
// frame read.
#include "fuzzinput.h"
#include "projectfileio/maskoctreereader.h"
#include "projectfileio/pyramidnumbering.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".vqk");
  if (path.empty()) return 0;
  ProjectIO::MaskOctreeReader reader;
  if (!reader.InitFromPath(path, 8, glm::ivec3(8), 1, 1)) return 0;
  for (int64_t node = 0; node < 9; ++node) reader.ReadBlock(0, node);
  return 0;
}
