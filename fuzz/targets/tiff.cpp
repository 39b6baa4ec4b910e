// TIFF files: describing and reading the first planes through the reader.
#include <stdexcept>

#include "foundation/voxels/readers/tiff/tiffreader.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".tif");
  if (path.empty()) return 0;
  TIFFReader reader;
  reader.OpenFile(path.string());
  const glm::ivec3 volume = reader.GetSize();
  for (int z = 0; z < std::min(volume.z, 2); ++z) {
    try {
      reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(volume.x, volume.y, 1), 0);
    } catch (const std::runtime_error&) {
      // A page that cannot be read stops the read, naming the file.
    }
  }
  return 0;
}
