/*
 * Encodes a raster in memory: types PNG cannot take are first converted to 8 bits, then libpng's
 * output is appended to a string through a write callback.
 */
#include "foundation/voxels/writers/pngwriter.h"

#include <png.h>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Nothing is buffered here, but a null flush callback would make libpng use its stdio default on
// the string pointer.
void Flush(png_structp) {}

int ColourType(int channels) {
  switch (channels) {
    case 1:
      return PNG_COLOR_TYPE_GRAY;
    case 2:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
      return PNG_COLOR_TYPE_RGB;
    default:
      return PNG_COLOR_TYPE_RGBA;
  }
}

bool Encode(const Raster& picture, std::string& bytes) {
  const glm::ivec3 size = picture.GetSize();
  const int sampleSize = Raster::GetSampleSize(picture.GetDataType());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // A libpng error jumps back here with a nonzero value, skipping the block and leaving `written`
  // false. The jump runs no destructors, so keep locals that need one out of the block.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &bytes, AppendBytes, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.x), static_cast<png_uint_32>(size.y), sampleSize * 8,
                 ColourType(Raster::GetChannelCount(picture.GetDataType())), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The file holds 16-bit samples big-endian; the raster holds them as
    // this machine does.
    if (sampleSize == 2) png_set_swap(png);
    for (int row = size.y - 1; row >= 0; --row) png_write_row(png, picture.GetScanLinePtr(row));
    png_write_end(png, nullptr);
    written = true;
  }
  // Reached after success and failure alike, and accepts null pointers from a failed creation.
  png_destroy_write_struct(&png, &info);
  return written;
}

}  // namespace

std::string EncodeRasterPng(const Raster& picture) {
  const glm::ivec3 size = picture.GetSize();
  if (!picture.Valid() || size.x <= 0 || size.y <= 0) return {};
  const int sampleSize = Raster::GetSampleSize(picture.GetDataType());
  const bool integer = picture.GetDataType() <= Raster::RGBA32;
  // Relies on Raster's integer types being numbered up to RGBA32. The second call ends the
  // recursion because its samples are 8-bit.
  if (!integer || sampleSize > 2) return EncodeRasterPng(picture.ConvertTo8Bit());
  std::string bytes;
  // Bytes appended before a failure are dropped, so no partial file is returned.
  return Encode(picture, bytes) ? bytes : std::string();
}
