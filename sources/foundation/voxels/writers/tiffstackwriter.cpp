#include "foundation/voxels/writers/tiffstackwriter.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "foundation/countingpointmanager/countingexchange.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

constexpr uint64_t kClassicLimit = uint64_t(1) << 32;
// Room of one classic directory with this writer's tags (entry count, up
// to fifteen entries of 12 bytes, the next-directory offset, a BitsPerSample
// array, two resolutions and a short ImageJ description), rounded up
// generously.
constexpr uint64_t kDirectoryBytes = 512;
// A strip's offset and byte count.
constexpr uint64_t kStripEntryBytes = 8;
constexpr uint64_t kHeaderBytes = 8;
// Longer units (none that ImageJ knows) are left out of the description.
constexpr size_t kImageJUnitBytes = 16;

// Fills the bytes of row `row` of page `page` as the file stores them.
using RowFiller = std::function<void(int page, int row, uint8_t* out)>;
// The first byte of page `page` when its rows lie in memory as the file
// stores them (unpadded, nothing to change); null when they must be filled.
using PageSource = std::function<const uint8_t*(int page)>;

// Strips of whole rows up to this size: few writes per page, a bounded
// buffer for filled rows.
constexpr uint64_t kStripBytes = uint64_t(1) << 20;

struct StackShape {
  int width = 0;
  int height = 0;
  int pages = 0;
  int samples = 0;
  int bitsPerSample = 0;
  TIFFSampleFormat format = TIFFSampleFormat::kUnsigned;
  TIFFCalibration calibration;
  uint64_t RowBytes() const {
    return uint64_t(width) * uint64_t(samples) * uint64_t(bitsPerSample / 8);
  }
};

uint64_t Stride(int width, int bytesPerVoxel) {
  return (uint64_t(width) * uint64_t(bytesPerVoxel) + 3) & ~uint64_t(3);
}

bool ValidBlock(const void* data, int width, int height, int pages, int bytesPerVoxel,
                int samples, TIFFSampleFormat format = TIFFSampleFormat::kUnsigned) {
  const bool shaped = data != nullptr && width > 0 && height > 0 && pages > 0 && bytesPerVoxel > 0 &&
                      samples > 0 && bytesPerVoxel % samples == 0;
  // Floats of IEEE half and single precision only.
  const int sampleBytes = shaped ? bytesPerVoxel / samples : 0;
  return shaped && (format != TIFFSampleFormat::kFloat || sampleBytes == 2 || sampleBytes == 4);
}

// Closes what a failed write made and records the system's reason, taken
// before libtiff's own report of the failure can change it.
bool Fail(TIFF* tiff, const char* what) {
  const int errorNumber = errno;
  TIFFClose(tiff);
  return NQ::Storage::Fail(what, errorNumber);
}

// The pages of `data` (rows `stride` apart) as they are, when their rows
// have no padding; no source otherwise.
PageSource UnpaddedPages(const uint8_t* data, const StackShape& shape, uint64_t stride) {
  if (stride != shape.RowBytes()) return PageSource();
  return [data, shape, stride](int page) { return data + uint64_t(page) * uint64_t(shape.height) * stride; };
}

RowFiller RowCopier(const uint8_t* data, const StackShape& shape, uint64_t stride) {
  return [data, shape, stride](int page, int row, uint8_t* out) {
    std::memcpy(out, data + (uint64_t(page) * uint64_t(shape.height) + uint64_t(row)) * stride,
                shape.RowBytes());
  };
}

uint32_t RowsPerStrip(const StackShape& shape) {
  const uint64_t rows = std::max<uint64_t>(1, kStripBytes / std::max<uint64_t>(1, shape.RowBytes()));
  return uint32_t(std::min<uint64_t>(rows, uint64_t(shape.height)));
}

// ImageJ's spelling of a unit in its ASCII description; "" for one it has
// none for.
std::string ImageJUnit(const std::string& unit) {
  if (unit == "\xC2\xB5m" || unit == "\xCE\xBCm" || unit == "um" || unit == "micron") return "micron";
  const bool printable = std::all_of(unit.begin(), unit.end(), [](char c) { return c > ' ' && c < 127; });
  return printable && unit.size() <= kImageJUnitBytes ? unit : "";
}

// The voxel size of a one-page file in ImageJ's form: pixels per unit, and
// the unit and slice spacing in the description. A stack of pages gets
// none: readers (ImageJ, tifffile, ours) take an ImageJ stack for ImageJ's
// own layout, every page's voxels in one run, which libtiff's pages (each
// followed by its directory) are not.
void SetCalibration(TIFF* tiff, const StackShape& shape) {
  const glm::vec3 size = shape.calibration.voxelSize;
  if (shape.pages != 1 || !(size.x > 0.0f) || !(size.y > 0.0f)) return;
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 1.0 / double(size.x));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 1.0 / double(size.y));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  std::string text = "ImageJ=1.11a\n";
  const std::string unit = ImageJUnit(shape.calibration.unit);
  if (!unit.empty()) text += "unit=" + unit + "\n";
  char spacing[32];
  std::snprintf(spacing, sizeof spacing, "%.9g", double(size.z));
  if (size.z > 0.0f) text += std::string("spacing=") + spacing + "\n";
  TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, (text + "loop=false\n").c_str());
}

// Writes one page strip by strip, straight from `source` when it has the
// page's bytes, else from rows filled into `strip`.
bool WritePage(TIFF* tiff, const StackShape& shape, int page, const uint8_t* source, const RowFiller& fill,
               std::vector<uint8_t>& strip) {
  const uint32_t rowsPerStrip = RowsPerStrip(shape);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(shape.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(shape.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(shape.bitsPerSample));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(shape.samples));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (shape.format == TIFFSampleFormat::kFloat) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  if (shape.format == TIFFSampleFormat::kSigned) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
  SetCalibration(tiff, shape);
  const uint64_t rowBytes = shape.RowBytes();
  for (uint32_t y = 0, index = 0; y < uint32_t(shape.height); y += rowsPerStrip, ++index) {
    const uint32_t rows = std::min(rowsPerStrip, uint32_t(shape.height) - y);
    const uint64_t bytes = rowBytes * rows;
    const uint8_t* data = source != nullptr ? source + rowBytes * y : nullptr;
    if (data == nullptr) {
      strip.resize(bytes);
      for (uint32_t row = 0; row < rows; ++row) fill(page, int(y + row), strip.data() + rowBytes * row);
      data = strip.data();
    }
    // Uncompressed strips of a file in the machine's byte order are
    // appended as they are: libtiff changes the buffer only to swap bytes
    // or reverse bits, which neither needs.
    if (TIFFWriteEncodedStrip(tiff, index, const_cast<uint8_t*>(data), tmsize_t(bytes)) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) != 0;
}

// Writes the stack at `file`; false, the reason in NQ::Storage::LastError,
// when libtiff cannot create or complete it.
bool WriteStackAt(const StackShape& shape, const std::string& file, const PageSource& source,
                  const RowFiller& fill) {
  const uint64_t dataBytes = shape.RowBytes() * uint64_t(shape.height) * uint64_t(shape.pages);
  const char* mode =
      TIFFStackNeedsBigTIFF(dataBytes, uint64_t(shape.pages), uint64_t(shape.height)) ? "w8" : "w";
  TIFF* tiff = TIFFOpen(file.c_str(), mode);
  if (tiff == nullptr) return NQ::Storage::Fail("the file cannot be created", errno);
  std::vector<uint8_t> strip;
  for (int page = 0; page < shape.pages; ++page)
    if (!WritePage(tiff, shape, page, source ? source(page) : nullptr, fill, strip))
      return Fail(tiff, "libtiff refused a strip or a directory");
  if (TIFFFlush(tiff) == 0) return Fail(tiff, "the file cannot be completed");
  TIFFClose(tiff);
  return true;
}

// The stack is written beside `path` and takes its name once whole, so a
// failed write leaves an earlier stack there as it was.
int WriteStack(const StackShape& shape, const std::string& path, const PageSource& source,
               const RowFiller& fill) {
  const auto write = [&](const std::string& file) { return WriteStackAt(shape, file, source, fill); };
  if (CountingExchange::WriteBeside(path, write)) return 0;
  LOG_ERROR("TIFF stack %s: %s", path.c_str(), NQ::Storage::LastFailureText().c_str());
  return 1;
}

}  // namespace

TIFFSampleFormat TIFFSampleFormatOf(Raster::DataType type) {
  return type >= Raster::RF && type <= Raster::RGBAHF ? TIFFSampleFormat::kFloat : TIFFSampleFormat::kUnsigned;
}

bool TIFFStackNeedsBigTIFF(uint64_t dataBytes, uint64_t pages, uint64_t rowsPerPage) {
  // At most one strip a row.
  const uint64_t directories = pages * (kDirectoryBytes + rowsPerPage * kStripEntryBytes);
  return dataBytes >= kClassicLimit || kHeaderBytes + dataBytes + directories >= kClassicLimit;
}

int WriteTIFFStack(const uint8_t* data, int width, int height, int pages, int bytesPerVoxel,
                   int samplesPerPixel, const std::string& pathUtf8, TIFFSampleFormat format,
                   const TIFFCalibration& calibration) {
  if (!ValidBlock(data, width, height, pages, bytesPerVoxel, samplesPerPixel, format)) {
    LOG_ERROR("TIFF stack %s refused: %d x %d x %d voxels of %d bytes in %d samples",
              pathUtf8.c_str(), width, height, pages, bytesPerVoxel, samplesPerPixel);
    return 1;
  }
  const uint64_t stride = Stride(width, bytesPerVoxel);
  const StackShape shape{width, height, pages, samplesPerPixel, bytesPerVoxel * 8 / samplesPerPixel, format,
                         calibration};
  return WriteStack(shape, pathUtf8, UnpaddedPages(data, shape, stride), RowCopier(data, shape, stride));
}

int WriteTIFFStackWidePath(const uint8_t* data, int width, int height, int pages, int bytesPerVoxel,
                           int channels, int channelMask, const std::string& pathUtf8,
                           TIFFSampleFormat format, const TIFFCalibration& calibration) {
  std::vector<int> selected;
  for (int k = 0; k < std::min(channels, 8); ++k)
    if (channelMask & (1 << k)) selected.push_back(k);
  if (!ValidBlock(data, width, height, pages, bytesPerVoxel, channels, format) || selected.empty()) {
    LOG_ERROR("TIFF stack %s refused: %d x %d x %d voxels of %d bytes in %d channels, mask %d",
              pathUtf8.c_str(), width, height, pages, bytesPerVoxel, channels, channelMask);
    return 1;
  }
  const uint64_t stride = Stride(width, bytesPerVoxel);
  const int sampleBytes = bytesPerVoxel / channels;
  const StackShape shape{width, height, pages, int(selected.size()), sampleBytes * 8, format, calibration};
  const bool every = int(selected.size()) == channels;
  return WriteStack(shape, pathUtf8, every ? UnpaddedPages(data, shape, stride) : PageSource(),
                    [&](int page, int row, uint8_t* out) {
    const uint8_t* in = data + (uint64_t(page) * uint64_t(height) + uint64_t(row)) * stride;
    for (int x = 0; x < width; ++x, in += bytesPerVoxel)
      for (int k : selected) {
        std::memcpy(out, in + k * sampleBytes, size_t(sampleBytes));
        out += sampleBytes;
      }
  });
}

int WriteTIFFStack16(const uint16_t* data, int width, int height, int pages,
                     const std::vector<uint8_t>& excluded, const std::string& pathUtf8,
                     const TIFFCalibration& calibration) {
  if (!ValidBlock(data, width, height, pages, 2, 1)) {
    LOG_ERROR("TIFF stack %s refused: %d x %d x %d labels", pathUtf8.c_str(), width, height, pages);
    return 1;
  }
  const uint64_t stride = Stride(width, 2);
  const StackShape shape{width, height, pages, 1, 16, TIFFSampleFormat::kUnsigned, calibration};
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  const RowFiller copy = RowCopier(bytes, shape, stride);
  // Without an excluded label the rows are written as they are.
  const bool excludes = std::any_of(excluded.begin(), excluded.end(), [](uint8_t bits) { return bits != 0; });
  return WriteStack(shape, pathUtf8, excludes ? PageSource() : UnpaddedPages(bytes, shape, stride),
                    [&](int page, int row, uint8_t* out) {
    copy(page, row, out);
    for (int x = 0; x < width; ++x) {
      uint16_t value;
      std::memcpy(&value, out + 2 * x, 2);
      const size_t byte = value / 8;
      if (value != 0 && byte < excluded.size() && (excluded[byte] >> (value % 8) & 1))
        std::memset(out + 2 * x, 0, 2);
    }
  });
}
