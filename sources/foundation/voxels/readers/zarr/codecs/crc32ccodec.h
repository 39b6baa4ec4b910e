#pragma once
// Crc32cCodec: the chunk's bytes followed by their CRC-32C, four bytes
// little-endian. The checksum is verified before it is dropped: a chunk
// that does not match it is damaged and fails the decode.
#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

class Crc32cCodec : public ZarrBytesToBytesCodec {
 public:
  bool Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Crc32c; }
};
