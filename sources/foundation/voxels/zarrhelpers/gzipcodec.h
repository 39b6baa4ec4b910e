#pragma once
// GzipCodec: a gzip member, inflated in memory.
#include "foundation/voxels/zarrhelpers/zarrcodec.h"

class GzipCodec : public ZarrBytesToBytesCodec {
 public:
  bool Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Gzip; }
};
