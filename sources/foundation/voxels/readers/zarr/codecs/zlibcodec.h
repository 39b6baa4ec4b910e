#pragma once
// ZlibCodec: a zlib stream (format-2 arrays only).
#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

class ZlibCodec : public ZarrBytesToBytesCodec {
 public:
  bool Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Zlib; }
};
