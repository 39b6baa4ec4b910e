#include "foundation/voxels/writers/tiffstackwriter.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr uint64_t kClassicLimit = uint64_t(1) << 32;
// Room of one classic directory with this writer's tags (entry count, ten
// entries of 12 bytes, the next-directory offset, a BitsPerSample array),
// rounded up generously.
constexpr uint64_t kDirectoryBytes = 512;
// A strip's offset and byte count.
constexpr uint64_t kStripEntryBytes = 8;
constexpr uint64_t kHeaderBytes = 8;

// Fills the bytes of row `row` of page `page` as the file stores them.
using RowFiller = std::function<void(int page, int row, uint8_t* out)>;

struct StackShape {
  int width = 0;
  int height = 0;
  int pages = 0;
  int samples = 0;
  int bitsPerSample = 0;
  uint64_t RowBytes() const {
    return uint64_t(width) * uint64_t(samples) * uint64_t(bitsPerSample / 8);
  }
};

uint64_t Stride(int width, int bytesPerVoxel) {
  return (uint64_t(width) * uint64_t(bytesPerVoxel) + 3) & ~uint64_t(3);
}

bool ValidBlock(const void* data, int width, int height, int pages, int bytesPerVoxel,
                int samples) {
  return data != nullptr && width > 0 && height > 0 && pages > 0 && bytesPerVoxel > 0 &&
         samples > 0 && bytesPerVoxel % samples == 0;
}

// Removes what a failed write left; the file is ours, made by TIFFOpen.
int Fail(TIFF* tiff, const std::string& path, const char* what) {
  LOG_ERROR("TIFF stack %s: %s; the file is removed", path.c_str(), what);
  if (tiff != nullptr) TIFFClose(tiff);
  NQ::Storage::Current().Remove(path);
  return 1;
}

bool WritePage(TIFF* tiff, const StackShape& shape, int page, const RowFiller& fill) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(shape.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(shape.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(shape.bitsPerSample));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(shape.samples));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, uint32_t(shape.width)));
  std::vector<uint8_t> row(
      std::max<uint64_t>(shape.RowBytes(), uint64_t(TIFFScanlineSize64(tiff))));
  for (int y = 0; y < shape.height; ++y) {
    fill(page, y, row.data());
    if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) != 0;
}

int WriteStack(const StackShape& shape, const std::string& path, const RowFiller& fill) {
  const uint64_t dataBytes = shape.RowBytes() * uint64_t(shape.height) * uint64_t(shape.pages);
  const char* mode =
      TIFFStackNeedsBigTIFF(dataBytes, uint64_t(shape.pages), uint64_t(shape.height)) ? "w8" : "w";
  TIFF* tiff = TIFFOpen(path.c_str(), mode);
  if (tiff == nullptr) {
    LOG_ERROR("TIFFOpen Error: %s", path.c_str());
    return 1;
  }
  for (int page = 0; page < shape.pages; ++page)
    if (!WritePage(tiff, shape, page, fill))
      return Fail(tiff, path, "libtiff refused a row or a directory");
  if (TIFFFlush(tiff) == 0) return Fail(tiff, path, "the file cannot be completed");
  TIFFClose(tiff);
  return 0;
}

}  // namespace

bool TIFFStackNeedsBigTIFF(uint64_t dataBytes, uint64_t pages, uint64_t rowsPerPage) {
  // At most one strip a row.
  const uint64_t directories = pages * (kDirectoryBytes + rowsPerPage * kStripEntryBytes);
  return dataBytes >= kClassicLimit || kHeaderBytes + dataBytes + directories >= kClassicLimit;
}

int WriteTIFFStack(const uint8_t* data, int width, int height, int pages, int bytesPerVoxel,
                   int samplesPerPixel, const std::string& pathUtf8) {
  if (!ValidBlock(data, width, height, pages, bytesPerVoxel, samplesPerPixel)) {
    LOG_ERROR("TIFF stack %s refused: %d x %d x %d voxels of %d bytes in %d samples",
              pathUtf8.c_str(), width, height, pages, bytesPerVoxel, samplesPerPixel);
    return 1;
  }
  const uint64_t stride = Stride(width, bytesPerVoxel);
  const StackShape shape{width, height, pages, samplesPerPixel,
                         bytesPerVoxel * 8 / samplesPerPixel};
  return WriteStack(shape, pathUtf8, [&](int page, int row, uint8_t* out) {
    std::memcpy(out, data + (uint64_t(page) * uint64_t(height) + uint64_t(row)) * stride,
                shape.RowBytes());
  });
}

int WriteTIFFStackWidePath(const uint8_t* data, int width, int height, int pages, int bytesPerVoxel,
                           int channels, int channelMask, const std::string& pathUtf8) {
  std::vector<int> selected;
  for (int k = 0; k < std::min(channels, 8); ++k)
    if (channelMask & (1 << k)) selected.push_back(k);
  if (!ValidBlock(data, width, height, pages, bytesPerVoxel, channels) || selected.empty()) {
    LOG_ERROR("TIFF stack %s refused: %d x %d x %d voxels of %d bytes in %d channels, mask %d",
              pathUtf8.c_str(), width, height, pages, bytesPerVoxel, channels, channelMask);
    return 1;
  }
  const uint64_t stride = Stride(width, bytesPerVoxel);
  const int sampleBytes = bytesPerVoxel / channels;
  const StackShape shape{width, height, pages, int(selected.size()), sampleBytes * 8};
  return WriteStack(shape, pathUtf8, [&](int page, int row, uint8_t* out) {
    const uint8_t* in = data + (uint64_t(page) * uint64_t(height) + uint64_t(row)) * stride;
    for (int x = 0; x < width; ++x, in += bytesPerVoxel)
      for (int k : selected) {
        std::memcpy(out, in + k * sampleBytes, size_t(sampleBytes));
        out += sampleBytes;
      }
  });
}

int WriteTIFFStack16(const uint16_t* data, int width, int height, int pages,
                     const std::vector<uint8_t>& excluded, const std::string& pathUtf8) {
  if (!ValidBlock(data, width, height, pages, 2, 1)) {
    LOG_ERROR("TIFF stack %s refused: %d x %d x %d labels", pathUtf8.c_str(), width, height, pages);
    return 1;
  }
  const uint64_t stride = Stride(width, 2);
  const StackShape shape{width, height, pages, 1, 16};
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  return WriteStack(shape, pathUtf8, [&](int page, int row, uint8_t* out) {
    std::memcpy(out, bytes + (uint64_t(page) * uint64_t(height) + uint64_t(row)) * stride,
                shape.RowBytes());
    for (int x = 0; x < width; ++x) {
      uint16_t value;
      std::memcpy(&value, out + 2 * x, 2);
      const size_t byte = value / 8;
      if (value != 0 && byte < excluded.size() && (excluded[byte] >> (value % 8) & 1))
        std::memset(out + 2 * x, 0, 2);
    }
  });
}
