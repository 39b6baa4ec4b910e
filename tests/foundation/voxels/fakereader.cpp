/*
 * Computes each requested block on the fly by calling the value function per voxel and channel, so
 * no volume is stored.
 */
#include "foundation/voxels/fakereader.h"

#include <cstring>

namespace voxel_fixtures {

namespace {

template <typename T>
void StoreAs(uint8_t* p, double value) {
  // The cast drops fractions, and memcpy lets p have any alignment.
  const T sample = static_cast<T>(value);
  std::memcpy(p, &sample, sizeof(T));
}

}  // namespace

Raster FakeReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  Raster block =
      Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_type, m_channels), size);
  if (!block.Valid()) return block;
  const int sampleSize = Raster::GetSampleSize(block.GetDataType());
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x)
        for (int c = 0; c < m_channels; ++c) {
          uint8_t* p = block.GetScanLinePtr(y, z) + x * block.GetBytesPerVoxel() + c * sampleSize;
          // The function sees volume coordinates, not block ones: with offset (3, 0, 0), x = 1
          // asks for x = 4.
          const double value = m_value(offset.x + x, offset.y + y, offset.z + z, c);
          switch (m_type) {
            case ProjectIO::UINT8: StoreAs<uint8_t>(p, value); break;
            case ProjectIO::UINT16:
            case ProjectIO::HALF_FLOAT: StoreAs<uint16_t>(p, value); break;
            case ProjectIO::UINT32: StoreAs<uint32_t>(p, value); break;
            case ProjectIO::FLOAT: StoreAs<float>(p, value); break;
          }
        }
  return block;
}

}  // namespace voxel_fixtures
