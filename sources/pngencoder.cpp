#include "pngencoder.h"

#include <png.h>

#include <algorithm>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// Writes the rows (`rowBytes` apart, bottom-up) into `bytes`; false when
// libpng reports an error, which it does by jumping back to the setjmp
// here. No local changes after the setjmp, so none is left undefined by
// the jump.
bool WritePngRows(png_structp png, png_infop info, const uint8_t* rgb, int width, int height, size_t rowBytes,
                  std::string& bytes) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, &bytes, AppendBytes, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = height - 1; row >= 0; --row)
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(row) * rowBytes));
  png_write_end(png, nullptr);
  return true;
}

// Rows `rowBytes` apart, bottom-up.
std::string EncodePngRows(const uint8_t* rgb, int width, int height, size_t rowBytes) {
  if (rgb == nullptr || width <= 0 || height <= 0) return {};
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool written = info != nullptr && WritePngRows(png, info, rgb, width, height, rowBytes, bytes);
  png_destroy_write_struct(&png, &info);
  return written ? bytes : std::string();
}

}  // namespace

std::string EncodePng(const uint8_t* rgb, int width, int height) {
  return EncodePngRows(rgb, width, height, static_cast<size_t>(std::max(width, 0)) * 3);
}

std::string EncodePng(const Raster& rgb) {
  const glm::ivec3 size = rgb.GetSize();
  if (!rgb.Valid() || rgb.GetDataType() != Raster::RGB8 || size.z != 1) return {};
  return EncodePngRows(rgb.GetData(), size.x, size.y, rgb.GetScanLineSizeAligned());
}
