/*
 * Turns the bytes of a bitmap file into an array of RGB pixels, top row first. Decode reads the
 * header fields, checks them, makes sure that all pixel rows lie inside the file, and then has a
 * RowDecoder translate one stored row at a time. The order matters: the row arithmetic and the
 * decoder rely on a width and a bit depth that CheckHeader has accepted. File bytes are reached
 * through ByteView, which checks each range against the length, and a failure at any step throws.
 */
#include "foundation/voxels/readers/imagesequence/bmpimage.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <stdexcept>

#include "misc/littleendian.h"

namespace {

constexpr uint64_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
// Beyond this a file is not a picture this reader will hold in memory.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 32;

[[noreturn]] void Fail(const std::string& reason) { throw std::runtime_error(reason); }

// Bounded little-endian reads over the file bytes.
class ByteView {
 public:
  ByteView(const uint8_t* bytes, uint64_t length) : m_bytes(bytes), m_length(length) {}
  uint64_t Length() const { return m_length; }
  // Written with a subtraction because offset + count could wrap around. With a length of 100,
  // offset 90 and count 20, 20 is compared with the 10 bytes left and refused. A count of 0 at the
  // very end passes.
  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= m_length && count <= m_length - offset;
  }
  uint32_t U32(uint64_t offset) const {
    Require(offset, 4);
    return LittleEndian::Load<uint32_t>(m_bytes + offset);
  }
  uint16_t U16(uint64_t offset) const {
    Require(offset, 2);
    return LittleEndian::Load<uint16_t>(m_bytes + offset);
  }
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  const uint8_t* At(uint64_t offset, uint64_t count) const {
    Require(offset, count);
    return m_bytes + offset;
  }

 private:
  void Require(uint64_t offset, uint64_t count) const {
    if (!Has(offset, count)) Fail("the file ends inside its headers");
  }
  const uint8_t* m_bytes;
  uint64_t m_length;
};

// The defaults stand for what the 12-byte header does not carry: no compression, no stated
// resolution and a full palette.
struct Header {
  int64_t width = 0;
  int64_t height = 0;  // negative: rows stored top-down
  uint16_t bitsPerPixel = 0;
  uint32_t compression = kRgb;
  int32_t xPixelsPerMetre = 0;
  int32_t yPixelsPerMetre = 0;
  uint32_t colorsUsed = 0;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue
  uint64_t paletteOffset = 0;
  uint32_t paletteEntrySize = 4;
  uint64_t pixelOffset = 0;
};

Header ReadHeader(const ByteView& file) {
  if (!file.Has(0, kFileHeaderSize) || file.At(0, 2)[0] != 'B' || file.At(0, 2)[1] != 'M') {
    Fail("not a bitmap file");
  }
  Header header;
  header.pixelOffset = file.U32(10);
  // The picture header begins with its own size, which decides the layout of the fields after it.
  const uint32_t size = file.U32(kFileHeaderSize);
  const uint64_t info = kFileHeaderSize;
  // The short layout has unsigned 16-bit sizes, so its rows are always bottom-up, and palette
  // entries of three bytes instead of four.
  if (size == kCoreHeaderSize) {
    header.width = file.U16(info + 4);
    header.height = file.U16(info + 6);
    header.bitsPerPixel = file.U16(info + 10);
    header.paletteEntrySize = 3;
  } else if (size >= kInfoHeaderSize) {
    header.width = file.I32(info + 4);
    header.height = file.I32(info + 8);
    header.bitsPerPixel = file.U16(info + 14);
    header.compression = file.U32(info + 16);
    header.xPixelsPerMetre = file.I32(info + 24);
    header.yPixelsPerMetre = file.I32(info + 28);
    header.colorsUsed = file.U32(info + 32);
  } else {
    Fail("unknown bitmap header size " + std::to_string(size));
  }
  // After a 40-byte header the palette starts at byte 54. The sum is made in 64 bits, so a huge
  // header size does not wrap to a small offset.
  header.paletteOffset = info + size;
  if (header.compression == kBitFields) {
    // The masks follow a plain info header and sit inside the longer ones.
    for (int i = 0; i < 3; ++i) header.masks[i] = file.U32(info + kInfoHeaderSize + 4 * i);
    if (size == kInfoHeaderSize) header.paletteOffset += 12;
  }
  return header;
}

void CheckHeader(const Header& header) {
  // A negative height is allowed, as it marks top-down rows. A positive width also keeps the
  // stride that Decode divides by from being zero.
  if (header.width <= 0 || header.height == 0) Fail("the picture has no pixels");
  switch (header.bitsPerPixel) {
    case 1: case 4: case 8: case 24:
      if (header.compression != kRgb) Fail("compressed bitmaps are not supported");
      break;
    case 16: case 32:
      if (header.compression != kRgb && header.compression != kBitFields) {
        Fail("compressed bitmaps are not supported");
      }
      break;
    default:
      Fail(std::to_string(header.bitsPerPixel) + " bits per pixel are not supported");
  }
}

// Value of the bits of `mask` in `pixel`, scaled to 0 to 255.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  // An absent channel reads as 0. Without this test the shift would be 32, the maximum 0, and the
  // division below would divide by zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  // The largest value the field can hold. For mask 0x7C00 the shift is 10 and the maximum 31, so a
  // field of 16 gives 16 * 255 / 31 = 131 and a full one 255.
  const uint64_t maximum = (uint64_t{mask} >> shift);
  return uint8_t(((pixel & mask) >> shift) * 255 / maximum);
}

class RowDecoder {
 public:
  RowDecoder(const Header& header, const ByteView& file) : m_header(header) {
    if (header.bitsPerPixel <= 8) ReadPalette(file);
    // Uncompressed 16-bit pixels have no masks in the file and use five bits per channel; 32-bit
    // ones use a byte each, and their top byte is ignored.
    if (header.compression == kRgb && header.bitsPerPixel == 16) {
      m_masks[0] = 0x7C00, m_masks[1] = 0x03E0, m_masks[2] = 0x001F;
    } else if (header.compression == kRgb && header.bitsPerPixel == 32) {
      m_masks[0] = 0xFF0000, m_masks[1] = 0xFF00, m_masks[2] = 0xFF;
    } else {
      std::copy(std::begin(header.masks), std::end(header.masks), m_masks);
    }
  }

  void Decode(const uint8_t* row, BMPImage::Pixel* out) const {
    const int bits = m_header.bitsPerPixel;
    for (int64_t x = 0; x < m_header.width; ++x) {
      if (bits <= 8) {
        const uint64_t bit = uint64_t(x) * bits;
        // The leftmost pixel sits in the highest bits of a byte. At 4 bits per pixel, x = 3 starts
        // at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
        const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index past the palette is a damaged file: the pixel stays black.
        if (index < m_palette.size()) out[x] = m_palette[index];
      } else if (bits == 24) {
        // The file stores blue, green, red.
        out[x] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      } else {
        const uint8_t* p = row + x * (bits / 8);
        const uint32_t pixel =
            bits == 16 ? LittleEndian::Load<uint16_t>(p) : LittleEndian::Load<uint32_t>(p);
        out[x] = {MaskedChannel(pixel, m_masks[0]), MaskedChannel(pixel, m_masks[1]),
                  MaskedChannel(pixel, m_masks[2])};
      }
    }
  }

 private:
  void ReadPalette(const ByteView& file) {
    uint64_t count = uint64_t{1} << m_header.bitsPerPixel;
    // A count of 0 means the full palette, and one above what the index can reach is cut to that:
    // at 4 bits, 200 colours become 16.
    if (m_header.colorsUsed != 0 && m_header.colorsUsed < count) count = m_header.colorsUsed;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t offset = m_header.paletteOffset + i * m_header.paletteEntrySize;
      // A palette cut off by the end of the file stays shorter rather than failing; pixels that
      // point past it are left black.
      if (!file.Has(offset, 3)) break;
      const uint8_t* entry = file.At(offset, 3);
      m_palette.push_back({entry[2], entry[1], entry[0]});
    }
  }

  // Held by reference, so the header must outlive the decoder.
  const Header& m_header;
  std::vector<BMPImage::Pixel> m_palette;
  uint32_t m_masks[3] = {0, 0, 0};
};

}  // namespace

void BMPImage::ReadFromFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) Fail("can not open " + path);
  // The stream was opened at its end, so the position is the file's length; -1 means it could not
  // be told.
  const std::streamoff size = stream.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxFileSize) Fail("can not read " + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.seekg(0);
  if (!stream.read(reinterpret_cast<char*>(bytes.data()), size)) Fail("can not read " + path);
  Decode(bytes.data(), bytes.size());
}

void BMPImage::Decode(const uint8_t* bytes, uint64_t length) {
  const ByteView file(bytes, length);
  const Header header = ReadHeader(file);
  CheckHeader(header);
  const uint64_t rows = header.height < 0 ? uint64_t(-header.height) : uint64_t(header.height);
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, 16 bytes.
  const uint64_t stride = (uint64_t(header.width) * header.bitsPerPixel + 31) / 32 * 4;
  // The first test keeps the subtraction from wrapping, and dividing avoids an overflow of rows *
  // stride. Both come before the allocation, so the file's length bounds the number of pixels.
  if (!file.Has(header.pixelOffset, 0) || rows > (file.Length() - header.pixelOffset) / stride) {
    Fail("the pixel rows run past the end of the file");
  }
  std::vector<Pixel> pixels(uint64_t(header.width) * rows);
  const RowDecoder decoder(header, file);
  for (uint64_t r = 0; r < rows; ++r) {
    // Bottom-up files store the bottom row first.
    const uint64_t top = header.height < 0 ? r : rows - 1 - r;
    decoder.Decode(file.At(header.pixelOffset + r * stride, stride), &pixels[top * header.width]);
  }
  // The members change only after every row is decoded, so a throw above leaves the previous
  // picture whole.
  m_width = static_cast<int>(header.width);
  m_height = static_cast<int>(rows);
  m_xPixelsPerMetre = header.xPixelsPerMetre;
  m_yPixelsPerMetre = header.yPixelsPerMetre;
  m_pixels = std::move(pixels);
}

BMPImage::Pixel BMPImage::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") is outside the picture");
  }
  // Widened first, so that the product does not overflow an int in a large picture.
  return m_pixels[uint64_t(y) * m_width + x];
}
