/*
 * Decodes the fixed header of a PVR file and computes how many bytes each level of its image data
 * takes.
 */
#include "nqframework/nqtexture/nqpvrformat.h"

#include <cstdint>

#include "misc/littleendian.h"

namespace NQ {

namespace {

// Rounds up, since a partly covered block is stored whole: 5 pixels take 2 blocks, 1 pixel takes
// 1. Widening first keeps the + 3 from wrapping.
uint64_t BlockCount(uint32_t pixels) { return (uint64_t(pixels) + 3) / 4; }

// units x unitBytes, saturated: no file is that large, so a saturated size
// always fails the size check.
uint64_t Bytes(uint64_t units, uint64_t unitBytes) {
  return units > UINT64_MAX / unitBytes ? UINT64_MAX : units * unitBytes;
}

}  // namespace

bool PVRFileHeader::Decode(const unsigned char* bytes, size_t size) {
  if (size < kSize) return false;
  // The table follows the order in the file, height before width: entry 6 is read at byte 24,
  // entry 7 at byte 28.
  uint32_t* fields[] = {&version,  &flags,  &pixelFormat, &pixelFormatHigh, &colourSpace,
                        &channelType, &height, &width,     &depth,           &numSurfaces,
                        &numFaces, &mipMapCount, &metadataSize};
  for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
    *fields[i] = LittleEndian::Load<uint32_t>(bytes + 4 * i);
  }
  return true;
}

uint64_t PVRLevelSize(uint32_t pixelFormat, uint32_t pixelFormatHigh, uint32_t width, uint32_t height) {
  if (pixelFormatHigh != 0) return Bytes(uint64_t(width) * height, 4);
  // A 5 x 5 DXT1 level has 2 x 2 blocks, so 32 bytes.
  if (pixelFormat == PVRFileHeader::kFormatDXT1) return Bytes(BlockCount(width) * BlockCount(height), 8);
  if (pixelFormat == PVRFileHeader::kFormatDXT5) return Bytes(BlockCount(width) * BlockCount(height), 16);
  return 0;
}

}  // namespace NQ
