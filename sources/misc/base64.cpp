/*
 * Turns bytes into text and back through a 32-bit group that holds up to 24 bits: three bytes
 * against four characters. One alphabet serves both directions, since the decoding table is built
 * from it at compile time.
 */
#include "misc/base64.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of each byte, -1 outside the alphabet: one load a
// character, as thumbnails of tens of kilobytes are decoded by the list.
constexpr std::array<int8_t, 256> MakeSextetTable() {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kSextets = MakeSextetTable();

// A char may be signed; the cast keeps bytes from 0x80 up from becoming negative indices.
int SextetOf(char c) { return kSextets[static_cast<unsigned char>(c)]; }

}  // namespace

std::string Base64Encode(const unsigned char* data, unsigned int length) {
  std::string text;
  text.reserve((length + 2) / 3 * 4);
  for (unsigned int i = 0; i < length; i += 3) {
    const unsigned int count = length - i < 3 ? length - i : 3;
    uint32_t group = uint32_t{data[i]} << 16;
    if (count > 1) group |= uint32_t{data[i + 1]} << 8;
    if (count > 2) group |= data[i + 2];
    // count bytes fill count + 1 characters and '=' fills the rest. The single byte 0x4D makes
    // group 0x4D0000, whose first sextets are 19 and 16, so the text is "TQ==".
    for (unsigned int k = 0; k < 4; ++k)
      text.push_back(k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
  }
  return text;
}

std::string Base64Decode(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int sextets = 0;
  for (const char c : text) {
    const int sextet = SextetOf(c);
    if (sextet < 0) break;
    group = (group << 6) | static_cast<uint32_t>(sextet);
    if (++sextets == 4) {
      bytes.push_back(static_cast<char>(group >> 16));
      bytes.push_back(static_cast<char>(group >> 8));
      bytes.push_back(static_cast<char>(group));
      group = 0;
      sextets = 0;
    }
  }
  // k leftover characters hold k - 1 whole bytes, high bits first.
  group <<= 6 * (4 - sextets);
  // For "TQ" sextets is 2 and the shift by 12 makes group 0x4D0000, so one byte, 0x4D, is taken. A
  // lone leftover character gives no byte.
  for (int k = 0; k + 1 < sextets; ++k) bytes.push_back(static_cast<char>(group >> (16 - 8 * k)));
  return bytes;
}
