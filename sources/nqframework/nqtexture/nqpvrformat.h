#pragma once
// The PVR version 3 texture file as the engine stores its image textures:
// a 52-byte little-endian header of thirteen 32-bit fields, `metadataSize`
// bytes of metadata (skipped), then the image data: for each MIP level from
// 0, for each face (cube faces in the order of the GL cube-map targets,
// positive X first), that level's bytes.
//
// Pixel formats read: uncompressed 8-bit RGBA (any non-zero high word),
// DXT1 (low word 7) and DXT5 (low word 11) with 4 x 4 blocks of 8 and 16
// bytes. Pure data; any thread.
#include <cstddef>
#include <cstdint>

namespace NQ {

struct PVRFileHeader {
  static constexpr uint32_t kVersion = 0x03525650u;  // "PVR" and 3
  static constexpr size_t kSize = 52;
  static constexpr uint32_t kFormatDXT1 = 7;
  static constexpr uint32_t kFormatDXT5 = 11;

  uint32_t version = 0;
  uint32_t flags = 0;  // 0, or 2 for premultiplied alpha
  uint32_t pixelFormat = 0;
  uint32_t pixelFormatHigh = 0;
  uint32_t colourSpace = 0;  // 0 linear, 1 sRGB
  uint32_t channelType = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t depth = 0;
  uint32_t numSurfaces = 0;
  uint32_t numFaces = 0;  // 1, or 6 for a cube map
  uint32_t mipMapCount = 0;
  uint32_t metadataSize = 0;

  // Reads the fields from `size` bytes; false when fewer than kSize.
  bool Decode(const unsigned char* bytes, size_t size);
};

// Bytes of one face of one level, w x h pixels; 0 for a format the engine
// does not read. Saturates at UINT64_MAX instead of wrapping.
uint64_t PVRLevelSize(uint32_t pixelFormat, uint32_t pixelFormatHigh, uint32_t width, uint32_t height);

}  // namespace NQ
