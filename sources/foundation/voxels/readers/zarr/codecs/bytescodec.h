#pragma once
// BytesCodec: the raw chunk bytes as voxels, C order (x fastest, then y,
// then z), rows packed back to back, little- or big-endian samples. The
// buffer must hold exactly the chunk: a shorter one is a chunk cut short
// ("the chunk is truncated: it ends at byte N; the header promises M"), a
// longer one was written for another shape; both fail the decode.
// 64-bit samples are narrowed as they are copied (ZarrSamples).
#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

class BytesCodec : public ZarrArrayToBytesCodec {
 public:
  BytesCodec(const ZarrSamples& samples, const glm::ivec3& chunkShape, bool bigEndian);

  Raster Decode(const ZarrBuffer& buffer, std::string& error) const override;
  Raster DecodePartial(const ZarrBuffer& buffer, const glm::ivec3& offset, const glm::ivec3& size,
                       std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Bytes; }

  bool IsBigEndian() const { return m_bigEndian; }
  // Bytes of one whole chunk.
  uint64_t GetChunkBytes() const;

 private:
  bool CheckLength(const ZarrBuffer& buffer, std::string& error) const;
  // Copies `count` samples from `in` to a raster row.
  bool CopyRow(const uint8_t* in, uint64_t count, uint8_t* out, std::string& error) const;

  glm::ivec3 m_chunkShape;
  ZarrSamples m_samples;
  bool m_bigEndian;
};
