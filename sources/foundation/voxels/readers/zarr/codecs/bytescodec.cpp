/*
 * Turns a chunk's raw bytes into a Raster, whole or as a box cut out of it. Both ways run through
 * DecodePartial, which first has CheckLength compare the buffer with the full chunk's size, then
 * copies row by row through CopyRow. Byte order is settled inside Narrow for wide samples and in
 * one pass at the end for the others.
 */
#include "foundation/voxels/readers/zarr/codecs/bytescodec.h"

#include <cstring>
#include <new>

#include "foundation/voxels/readers/shared/filelength.h"

BytesCodec::BytesCodec(const ZarrSamples& samples, const glm::ivec3& chunkShape, bool bigEndian)
    : m_chunkShape(chunkShape), m_samples(samples), m_bigEndian(bigEndian) {}

uint64_t BytesCodec::GetChunkBytes() const { return ZarrChunkBytes(m_samples, m_chunkShape); }

bool BytesCodec::CheckLength(const ZarrBuffer& buffer, std::string& error) const {
  if (buffer.size() == GetChunkBytes()) return true;
  // An empty text here means the buffer is not cut short, so the message below covers a chunk that
  // is too long.
  error = TruncationOf(buffer.size(), GetChunkBytes(), "the chunk");
  if (!error.empty()) return false;
  error = "the chunk holds " + std::to_string(buffer.size()) + " bytes instead of " +
          std::to_string(GetChunkBytes());
  return false;
}

Raster BytesCodec::Decode(const ZarrBuffer& buffer, std::string& error) const {
  return DecodePartial(buffer, glm::ivec3(0), m_chunkShape, error);
}

// The box must lie inside m_chunkShape: only the buffer's length is checked, not offset and size.
Raster BytesCodec::DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset,
                                 const glm::ivec3& size, std::string& error) const {
  if (!CheckLength(buffer, error)) return Raster();
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(m_samples.GetType(), ProjectIO::SingleChannel);
  // Every row is overwritten below: the memory is not zero-filled first
  // (only the rows' padding is), which would cost as much as the copy.
  const uint64_t length = Raster::GetLengthFor(type, size);
  // An empty box still asks for one byte, and a null pointer means only that memory ran out.
  std::shared_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[length == 0 ? 1 : length]);
  if (!memory) {
    error = "no memory for the chunk";
    return Raster();
  }
  Raster part = Raster::ConstructFromData(type, size, std::move(memory));
  const uint64_t stored = m_samples.StoredBytes();
  const uint64_t row = part.GetScanLineSize();
  const uint64_t padding = part.GetScanLineSizeAligned() - row;
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      // Counted in samples, x fastest: in a 4x3x2 chunk, offset (1,1,1) starts at (1*3+1)*4+1 =
      // 17, byte 34 for 2-byte samples.
      const uint64_t first =
          (uint64_t(offset.z + z) * uint64_t(m_chunkShape.y) + uint64_t(offset.y + y)) *
              uint64_t(m_chunkShape.x) +
          uint64_t(offset.x);
      uint8_t* target = part.GetScanLinePtr(y, z);
      if (!CopyRow(buffer.data() + first * stored, uint64_t(size.x), target, error)) return Raster();
      if (padding > 0) std::memset(target + row, 0, padding);
    }
  // Wide samples are left out because Narrow was already given the byte order; swapping again
  // would scramble its results.
  if (m_bigEndian && !m_samples.IsWide()) part.FixBigEndian();
  return part;
}

bool BytesCodec::CopyRow(const uint8_t* in, uint64_t count, uint8_t* out,
                         std::string& error) const {
  if (m_samples.IsWide()) return m_samples.Narrow(in, count, m_bigEndian, out, error);
  std::memcpy(out, in, count * m_samples.StoredBytes());
  return true;
}
