/*
 * Gives the codecs their common shape arithmetic, the wording for a cut-short stream, and rasters
 * filled with one value.
 */
#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

#include <cstring>

#include <glm/gtc/packing.hpp>

namespace {

template <typename T>
void FillRows(Raster& raster, T value) {
  const glm::ivec3 size = raster.GetSize();
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      // memcpy writes each voxel without requiring the row to be aligned for T.
      for (int x = 0; x < size.x; ++x) std::memcpy(row + x * sizeof(T), &value, sizeof(T));
    }
}

}  // namespace

int64_t ZarrChunkShape::PlaneGroups() const {
  // Starting at 1 makes a shape without leading axes one group.
  int64_t groups = 1;
  for (const int extent : leading) groups *= extent;
  return groups;
}

glm::ivec3 ZarrChunkShape::Stored() const {
  return glm::ivec3(spatial.x, spatial.y, static_cast<int>(spatial.z * PlaneGroups()));
}

std::string ZarrStreamTruncation(uint64_t length) {
  return "the chunk is truncated: it ends at byte " + std::to_string(length) +
         " before the stream's end";
}

uint64_t ZarrChunkBytes(const ZarrSamples& samples, const glm::ivec3& shape) {
  uint64_t bytes = samples.StoredBytes();
  for (int axis = 0; axis < 3; ++axis) {
    // The sign is tested first, since a negative extent would convert to a huge unsigned one. A
    // zero extent gives 0 bytes unless a later extent is negative.
    if (shape[axis] < 0 || __builtin_mul_overflow(bytes, uint64_t(shape[axis]), &bytes))
      return UINT64_MAX;
  }
  return bytes;
}

Raster MakeZarrFilledRaster(ProjectIO::DataType type, const glm::ivec3& size, int64_t fill) {
  Raster raster = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::SingleChannel), size);
  // A zero fill returns the raster as constructed, so it relies on new voxels reading as zero.
  if (!raster.Valid() || fill == 0) return raster;
  switch (type) {
    // The casts keep the low bits: a fill of -1 becomes 255 here and 65535 for UINT16.
    case ProjectIO::UINT8: FillRows(raster, static_cast<uint8_t>(fill)); break;
    case ProjectIO::UINT16: FillRows(raster, static_cast<uint16_t>(fill)); break;
    case ProjectIO::UINT32: FillRows(raster, static_cast<uint32_t>(fill)); break;
    case ProjectIO::HALF_FLOAT: {
      // The low four bytes are reinterpreted as a float, not converted from an integer, then
      // packed to 16 bits.
      const uint32_t bits = static_cast<uint32_t>(static_cast<uint64_t>(fill));
      float value;
      std::memcpy(&value, &bits, sizeof value);
      FillRows(raster, glm::packHalf1x16(value));
      break;
    }
    // FLOAT lands here: its bit pattern is copied unchanged as a 32-bit integer.
    default: FillRows(raster, static_cast<uint32_t>(static_cast<uint64_t>(fill))); break;
  }
  return raster;
}
