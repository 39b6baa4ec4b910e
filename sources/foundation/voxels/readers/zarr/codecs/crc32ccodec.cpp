/*
 * Recomputes the checksum over all but the last four bytes and shrinks the buffer only on a match,
 * so a failed decode leaves it unchanged.
 */
#include "foundation/voxels/readers/zarr/codecs/crc32ccodec.h"

#include "foundation/voxels/readers/zarr/codecs/crc32c.h"

bool Crc32cCodec::Decode(ZarrBuffer& buffer, uint64_t, std::string& error) const {
  // Exactly four bytes pass: an empty payload, whose CRC-32C is 0.
  if (buffer.size() < 4) {
    error = "the chunk is shorter than its CRC-32C checksum";
    return false;
  }
  const size_t length = buffer.size() - 4;
  const uint8_t* stored = buffer.data() + length;
  const uint32_t expected = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 |
                            uint32_t(stored[2]) << 16 | uint32_t(stored[3]) << 24;
  if (Crc32c(buffer.data(), length) != expected) {
    error = "the CRC-32C checksum does not match";
    return false;
  }
  buffer.resize(length);
  return true;
}
