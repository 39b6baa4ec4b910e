/*
 * Decodes a PNG held in memory with libpng, in two steps. Header reads the layout after
 * normalisation, DecodePalettePng checks it and allocates the pixels, and Rows then fills them.
 * Libpng errors are logged and jump back into whichever of the two steps is running, which returns
 * false.
 */
#include "foundation/voxels/renderschemes/palettepng.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "nqframework/nqbase/nqlog.h"

namespace {

// Pictures larger than this many pixels are no colour maps; refusing them
// bounds what a damaged header can make us allocate.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;

// Points at the caller's bytes without owning them, so they must outlive the decoder. The offset
// never exceeds their size.
struct MemoryInput {
  const std::string* bytes;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Comparing with the bytes left avoids an overflowing sum. With 100 bytes, offset 96 and a
  // request for 8, 4 is less than 8 and png_error leaves the function before anything is copied.
  if (input->bytes->size() - input->offset < length) png_error(png, "Read past the end of the PNG data");
  std::memcpy(data, input->bytes->data() + input->offset, length);
  input->offset += length;
}

void ReportError(png_structp png, png_const_charp message) {
  Log(1, "Palette PNG: %s", message);
  // libpng requires that an error handler does not return; the jump lands in the latest setjmp.
  png_longjmp(png, 1);
}

void ReportWarning(png_structp, png_const_charp message) { Log(1, "Palette PNG: %s", message); }

// Owns the libpng handles. libpng reports errors by jumping back into
// Header or Rows, so those frames hold nothing with a destructor.
class PngDecoder {
 public:
  // If either handle cannot be made, m_info stays null and Header returns false.
  explicit PngDecoder(const std::string& bytes) : m_input{&bytes, 0} {
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReportError, ReportWarning);
    if (m_png != nullptr) m_info = png_create_info_struct(m_png);
  }
  ~PngDecoder() {
    if (m_png != nullptr) png_destroy_read_struct(&m_png, m_info != nullptr ? &m_info : nullptr, nullptr);
  }
  // A copy would destroy the same libpng handles a second time.
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // Reads the header, sets the normalising transforms and fills the layout.
  bool Header(PalettePng& out) {
    if (m_info == nullptr) return false;
    if (setjmp(png_jmpbuf(m_png))) return false;
    png_set_read_fn(m_png, &m_input, ReadFromMemory);
    png_read_info(m_png, m_info);
    png_set_expand(m_png);
    png_set_gray_to_rgb(m_png);
    // PNG stores 16-bit samples high byte first: 0x1234 arrives as 12 34 and leaves as 34 12.
    // Samples of 8 bits are untouched.
    png_set_swap(m_png);
    png_set_interlace_handling(m_png);
    // Must follow the transforms and precede the queries below, which then describe the converted
    // rows and not those stored in the file.
    png_read_update_info(m_png, m_info);
    out.width = png_get_image_width(m_png, m_info);
    out.height = png_get_image_height(m_png, m_info);
    out.channels = png_get_channels(m_png, m_info);
    out.bitDepth = png_get_bit_depth(m_png, m_info);
    m_rowBytes = png_get_rowbytes(m_png, m_info);
    return true;
  }

  size_t RowBytes() const { return m_rowBytes; }

  bool Rows(png_bytepp rows) {
    // A fresh jump target is needed, because the one set in Header belongs to a frame that has
    // returned.
    if (setjmp(png_jmpbuf(m_png))) return false;
    png_read_image(m_png, rows);
    return true;
  }

 private:
  MemoryInput m_input;
  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
  size_t m_rowBytes = 0;
};

}  // namespace

// On failure `out` may already hold a size or pixels, so only a true result makes it usable.
bool DecodePalettePng(const std::string& bytes, PalettePng& out) {
  out = PalettePng();
  PngDecoder decoder(bytes);
  if (!decoder.Header(out)) return false;
  const bool rgb = out.channels == 3 || out.channels == 4;
  const bool depth = out.bitDepth == 8 || out.bitDepth == 16;
  // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits.
  const uint64_t pixels = uint64_t{out.width} * out.height;
  if (!rgb || !depth || pixels == 0 || pixels > kMaxPixels) {
    Log(1, "Palette PNG of %ux%u with %d channels of %d bits is not used", out.width, out.height, out.channels,
        out.bitDepth);
    return false;
  }
  // Five RGB pixels of 16 bits take 5 x 3 x 16 / 8 = 30 bytes. If libpng's own row size differed,
  // its writes would not match the row pointers set up below.
  const size_t packed = size_t{out.width} * out.channels * out.bitDepth / 8;
  if (decoder.RowBytes() != packed) return false;
  out.pixels.assign(packed * out.height, 0);
  // The pointers lead into out.pixels, which must not be resized until Rows is done. This vector
  // lives outside the frame libpng jumps into, so it is destroyed normally after an error.
  std::vector<png_bytep> rows(out.height);
  for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + packed * y;
  return decoder.Rows(rows.data());
}
