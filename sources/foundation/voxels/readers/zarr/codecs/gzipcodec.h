#pragma once
// GzipCodec: a gzip member, inflated in memory.
#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

class GzipCodec : public ZarrBytesToBytesCodec {
 public:
  bool Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Gzip; }
};
