#pragma once
// Decodes a user's palette picture (PNG bytes) into tightly packed RGB or
// RGBA rows of 8- or 16-bit samples. libpng's transforms normalise every
// other layout first: palette pictures become RGB, grey of 1, 2 or 4 bits
// becomes 8-bit, grey becomes RGB, a transparency chunk becomes alpha, and
// 16-bit samples come in host byte order. Pure; any thread.
#include <cstdint>
#include <string>
#include <vector>

struct PalettePng {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;  // 3 or 4
  int bitDepth = 0;  // 8 or 16
  // height rows of width x channels x bitDepth / 8 bytes.
  std::vector<uint8_t> pixels;
};

// False, with the reason logged, when the bytes are not a PNG picture
// libpng can decode.
bool DecodePalettePng(const std::string& bytes, PalettePng& out);
