#pragma once
// BloscCodec: a Blosc frame of any compressor the c-blosc library has
// (blosclz, lz4, lz4hc, snappy, zlib, zstd). The frame's header is checked
// against the buffer before anything is allocated (a buffer shorter than
// the length its header states is a chunk cut short); each decode uses one
// internal thread, since readers already decode on several threads.
#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

class BloscCodec : public ZarrBytesToBytesCodec {
 public:
  bool Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Blosc; }
};
