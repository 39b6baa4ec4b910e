// Fuzz target: any bytes as a DICOM file, walked, opened as a volume and
// read plane by plane, and as a JPEG 2000 code stream. The file lives in a
// memory storage, so nothing touches the disk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "foundation/voxels/readers/dicom/dicomj2kdecoder.h"
#include "foundation/voxels/readers/dicom/dicomreader.h"
#include "nqframework/nqfilesystem/nqmemorystorage.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NQ::MemoryStorage storage;
  NQ::ScopedStorage scope(storage);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!storage.WriteWholeFile("input.dcm", bytes)) return 0;
  DICOMReader reader;
  reader.OpenFiles({"input.dcm"});
  const glm::ivec3 volume = reader.GetSize();
  // A header may claim millions of frames; a few planes show the decoding.
  for (int z = 0; z < std::min(volume.z, 3); ++z) {
    reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(volume.x, volume.y, 1), 0);
  }
  reader.GetWindowString();
  reader.GetNIfTIAffine();
  try {
    DecodeJ2KImage(bytes.data(), bytes.size(), DICOMFileInfo());
  } catch (const std::logic_error&) {
  }
  return 0;
}
