#pragma once
// Encodes a block's raster bytes into a record payload and back (the kinds
// are described in projectfileformat.h). Pure functions; any thread. The
// byte shuffle uses a per-thread scratch buffer, so decoding allocates
// nothing but the caller's destination.
#include <cstdint>
#include <vector>

namespace ProjectIO {

class BlockCodec {
 public:
  // Compression level: 0 is LZ4's fast mode; 1 to 12 LZ4-HC at that level.
  // Multi-byte samples (`sampleSize` 2 or 4) are shuffled (kind 3), 8-bit
  // ones stored as a compressed-block record (kind 1); data that does not
  // shrink is stored raw (kind 2). Returns the kind; `payload` is replaced.
  static int32_t Encode(const uint8_t* data, uint64_t length, int sampleSize, int level,
                        std::vector<uint8_t>& payload);
  // Decodes a payload of any kind into exactly `length` bytes at
  // `destination`. False for an unknown kind, a payload that does not decode
  // to `length` bytes or a length the kind cannot hold; memory outside the
  // destination is never touched.
  static bool Decode(int32_t kind, const uint8_t* payload, uint64_t payloadSize, int sampleSize,
                     uint8_t* destination, uint64_t length);
  // The same, and the payload's record checksum (Format::Checksum) in
  // `checksum`, computed along the decode (for a shuffled payload in the
  // unshuffle's pass) rather than in a pass of its own. The payload is
  // decoded before it is checked: the decoder never reads or writes outside
  // its buffers whatever the bytes, and the caller refuses the block when
  // the checksum differs. `checksum` is set only when this returns true.
  static bool DecodeChecked(int32_t kind, const uint8_t* payload, uint64_t payloadSize,
                            int sampleSize, uint8_t* destination, uint64_t length,
                            uint32_t& checksum);

  // Regroups the bytes of `count` samples of `sampleSize` bytes by
  // significance, and back.
  static void Shuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize);
  static void Unshuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize);
};

}  // namespace ProjectIO
