#pragma once
// Builds PVR version 3 files for the texture tests.
#include <cstdint>
#include <string>

#include "nqframework/nqtexture/nqpvrformat.h"

namespace testing_support {

struct PVRLayout {
  uint32_t pixelFormat = 0;
  uint32_t pixelFormatHigh = 0x08080808u;  // RGBA8
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t faces = 1;
  uint32_t mips = 1;
  uint32_t version = NQ::PVRFileHeader::kVersion;
  uint32_t flags = 0;
  std::string metadata;
};

inline void AppendUInt32(std::string& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// A 4 x 4 compressed texture (DXT1 or DXT5) with `mips` levels.
inline PVRLayout Compressed4x4(uint32_t format, uint32_t mips) {
  PVRLayout layout;
  layout.pixelFormat = format;
  layout.pixelFormatHigh = 0;
  layout.width = 4;
  layout.height = 4;
  layout.mips = mips;
  return layout;
}

// The header and metadata of `layout`, followed by `data`.
inline std::string PVRFile(const PVRLayout& layout, const std::string& data) {
  std::string bytes;
  const uint32_t fields[] = {layout.version, layout.flags, layout.pixelFormat, layout.pixelFormatHigh, 0, 0,
                             layout.height,  layout.width, 1,                1,                    layout.faces,
                             layout.mips,    static_cast<uint32_t>(layout.metadata.size())};
  for (uint32_t field : fields) AppendUInt32(bytes, field);
  return bytes + layout.metadata + data;
}

// `count` RGBA pixels of one colour.
inline std::string Pixels(uint32_t count, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::string bytes;
  for (uint32_t i = 0; i < count; ++i) bytes += {char(r), char(g), char(b), char(a)};
  return bytes;
}

// One DXT1 block whose sixteen pixels are the 5:6:5 colour `rgb565`.
inline std::string DXT1Block(uint16_t rgb565) {
  std::string bytes;
  for (int i = 0; i < 2; ++i) bytes += {char(rgb565 & 0xFF), char(rgb565 >> 8)};
  return bytes + std::string(4, '\0');
}

}  // namespace testing_support
