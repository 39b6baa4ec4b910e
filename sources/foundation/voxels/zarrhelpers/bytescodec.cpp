/*
 * Turns the raw bytes of a chunk, stored with x running fastest, into a Raster. Decode is
 * DecodePartial over the whole chunk, and both test the length of the full chunk first. A failed
 * test or allocation gives an empty Raster and sets the error text.
 */
#include "foundation/voxels/zarrhelpers/bytescodec.h"

#include <cstring>

BytesCodec::BytesCodec(ProjectIO::DataType type, const glm::ivec3& chunkShape, bool bigEndian)
    : m_chunkShape(chunkShape), m_dataType(type), m_bigEndian(bigEndian) {}

uint64_t BytesCodec::GetChunkBytes() const {
  // The casts keep the product in 64 bits: 1024 x 1024 x 2048 voxels already pass a 32-bit int.
  return Raster::GetBytesPerVoxel(
             ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel)) *
         uint64_t(m_chunkShape.x) * uint64_t(m_chunkShape.y) * uint64_t(m_chunkShape.z);
}

bool BytesCodec::CheckLength(const ZarrBuffer& buffer, std::string& error) const {
  if (buffer.size() == GetChunkBytes()) return true;
  error = "the chunk holds " + std::to_string(buffer.size()) + " bytes instead of " +
          std::to_string(GetChunkBytes());
  return false;
}

Raster BytesCodec::Decode(const ZarrBuffer& buffer, std::string& error) const {
  return DecodePartial(buffer, glm::ivec3(0), m_chunkShape, error);
}

Raster BytesCodec::DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset,
                                 const glm::ivec3& size, std::string& error) const {
  if (!CheckLength(buffer, error)) return Raster();
  Raster part = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel), size);
  if (!part.Valid()) {
    error = "no memory for the chunk";
    return Raster();
  }
  const uint64_t voxel = part.GetBytesPerVoxel();
  const uint64_t row = part.GetScanLineSize();
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      // Index of the row's first voxel within the whole chunk; the requested box must lie inside
      // it. In a 4 x 3 x 2 chunk, offset (1, 2, 1) starts at (1 * 3 + 2) * 4 + 1 = 21.
      const uint64_t first = (uint64_t(offset.z + z) * uint64_t(m_chunkShape.y) + uint64_t(offset.y + y)) *
                                 uint64_t(m_chunkShape.x) +
                             uint64_t(offset.x);
      std::memcpy(part.GetScanLinePtr(y, z), buffer.data() + first * voxel, row);
    }
  if (m_bigEndian) part.FixBigEndian();
  return part;
}
