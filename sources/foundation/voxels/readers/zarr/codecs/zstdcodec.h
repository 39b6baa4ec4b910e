#pragma once
// ZstdCodec: a Zstandard frame. A frame that states its size decodes in one
// call; one that does not (written by a streaming encoder) is streamed.
#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

class ZstdCodec : public ZarrBytesToBytesCodec {
 public:
  bool Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Zstd; }
};
