/*
 * Computes the checksum eight bytes at a time with the SSE4.2 instruction on x86-64 processors
 * that have it, and otherwise one byte at a time through a 256-entry table built at compile time.
 * Both update functions take and return the raw register, so the caller applies the initial value
 * and the final inversion once for either path.
 */
#include "foundation/voxels/readers/zarr/codecs/crc32c.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? kPolynomial : 0u);
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t UpdateByTable(uint32_t crc, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
// The target attribute allows SSE4.2 in this function alone, so it may be called only after
// HasInstruction has returned true.
__attribute__((target("sse4.2"))) uint32_t UpdateByInstruction(uint32_t crc, const uint8_t* data,
                                                               size_t length) {
  uint64_t wide = crc;
  for (; length >= 8; data += 8, length -= 8) {
    uint64_t word;
    // memcpy because the data may start at any address; 20 bytes take two of these steps and four
    // single-byte ones.
    std::memcpy(&word, data, sizeof(word));
    wide = __builtin_ia32_crc32di(wide, word);
  }
  crc = static_cast<uint32_t>(wide);
  for (; length > 0; ++data, --length) crc = __builtin_ia32_crc32qi(crc, *data);
  return crc;
}

bool HasInstruction() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

uint32_t Crc32c(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
#if defined(__x86_64__)
  if (HasInstruction()) return ~UpdateByInstruction(crc, data, length);
#endif
  return ~UpdateByTable(crc, data, length);
}
