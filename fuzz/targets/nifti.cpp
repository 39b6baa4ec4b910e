// Feeds one input as a NIfTI file to the NIfTI opener and reads the first
// and last plane when the volume is small enough to read whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/voxels/readers/openers.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = "fuzz-nifti-" + std::to_string(getpid()) + ".nii";
  {
    NQ::FileHandle file = NQ::FileSystem::OpenFile(name, NQ::IFile::FILE_WRITE, NQ::Location::Temp);
    if (!file.Valid() || !file.Write(reinterpret_cast<const char*>(data), size)) return 0;
  }
  const std::string path = NQ::FileSystem::GetAbsolutePath(name, NQ::Location::Temp).string();
  {
    DataProvider provider = OpenNIFTI(path);
    const glm::ivec3 volume = provider.GetSize();
    const uint64_t planeVoxels =
        uint64_t(volume.x > 0 ? volume.x : 0) * uint64_t(volume.y > 0 ? volume.y : 0);
    if (volume.z > 0 && planeVoxels > 0 && planeVoxels <= (uint64_t(1) << 22)) {
      const glm::ivec3 plane(volume.x, volume.y, 1);
      provider.ReadBlock(glm::ivec3(0), plane, 0);
      provider.ReadBlock(glm::ivec3(0, 0, volume.z - 1), plane, provider.GetFrameCount() - 1);
    }
  }
  NQ::FileSystem::Delete(name, NQ::Location::Temp);
  return 0;
}
