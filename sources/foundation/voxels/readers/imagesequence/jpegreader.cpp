#include "foundation/voxels/readers/imagesequence/jpegreader.h"

#include <csetjmp>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/imagebounds.h"
#include "foundation/voxels/readers/shared/jpegerrors.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// What decoding a file tells of it; every size zero for a file that cannot
// be opened or decoded, and then `problem` says why.
struct JpegLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t components = 0;
  std::string problem;

  // 0 (no channels) for a count outside 1 to 4.
  ProjectIO::Channels Channels() const {
    return static_cast<ProjectIO::Channels>(components >= 1 && components <= 4 ? components : 0);
  }
};

// Whether a file of `fileBytes` can hold the samples the header read into
// `info` claims; `description.problem` says why not.
bool PlausibleSize(const jpeg_decompress_struct& info, uint64_t fileBytes,
                   JpegLayout& description) {
  const uint64_t stride = uint64_t(info.output_width) * info.output_components;
  const uint64_t ratio = info.arith_code ? ImageBounds::kRatioUnbounded
                                         : ImageBounds::JpegHuffmanRatio(info.output_components);
  std::string reason;
  if (ImageBounds::Plausible(ImageBounds::SaturatingProduct(stride, info.output_height), fileBytes,
                             ratio, reason)) {
    return true;
  }
  description.problem = "the JPEG header claims " + std::to_string(info.output_width) + " x " +
                        std::to_string(info.output_height) + " pixels: " + reason;
  return false;
}

// Reads the open file's header, refuses a claimed size that a file of
// `fileBytes` cannot hold, and unless `headerOnly` decodes the file into
// `pixels` (rows top to bottom, samples interleaved). libjpeg leaves by
// jumping back here on an error, so this frame holds nothing with a
// destructor; `pixels` and the description live in the caller's.
bool Decode(FILE* file, uint64_t fileBytes, bool headerOnly, JpegLayout& description,
            std::vector<uint8_t>& pixels) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  InstallJpegErrors(info, errors, "JPEG");
  if (setjmp(errors.jump)) {
    description.problem = std::string("cannot be decoded as JPEG: ") + errors.error;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_calc_output_dimensions(&info);
  description.width = info.output_width;
  description.height = info.output_height;
  description.components = static_cast<uint16_t>(info.output_components);
  const bool plausible = PlausibleSize(info, fileBytes, description);
  if (!plausible || headerOnly) {
    jpeg_destroy_decompress(&info);
    return plausible;
  }
  jpeg_start_decompress(&info);
  const uint64_t stride = uint64_t(info.output_width) * info.output_components;
  try {
    pixels.resize(stride * info.output_height);
  } catch (const std::bad_alloc&) {
    description.problem = "the JPEG image of " + std::to_string(info.output_width) + " x " +
                          std::to_string(info.output_height) + " pixels does not fit in memory";
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Reads a file's header, and unless `headerOnly` decodes the whole file;
// the zero description with its problem (and no pixels) when it cannot.
JpegLayout ReadJPEG(const std::string& path, bool headerOnly, std::vector<uint8_t>& pixels) {
  FILE* file = std::fopen(path.c_str(), "rb");
  JpegLayout description;
  if (!file) {
    description.problem = "cannot be opened";
    return description;
  }
  const uint64_t fileBytes = NQ::Storage::Current().Stat(path).size;
  const bool decoded = Decode(file, fileBytes, headerOnly, description, pixels);
  std::fclose(file);
  if (decoded) return description;
  pixels.clear();
  JpegLayout refused;
  refused.problem = std::move(description.problem);
  return refused;
}

}  // namespace

JPEGReader::JPEGReader()
    : ImageSequenceReader(
          {"JPEG", "Reading arbitrary block from a sequence of jpegs is not supported",
           "size or format"}) {}

ImageSequenceReader::FileDescription JPEGReader::DescribeFile(const std::string& path) const {
  std::vector<uint8_t> pixels;
  const JpegLayout layout = ReadJPEG(path, true, pixels);
  FileDescription description;
  description.width = layout.width;
  description.height = layout.height;
  description.dataType = ProjectIO::UINT8;
  description.channels = layout.Channels();
  description.problem = layout.problem;
  return description;
}

std::optional<ImageSequenceReader::FileDescription> JPEGReader::DescribeHeader(
    const std::string& path) const {
  return DescribeFile(path);
}

// libjpeg decodes a file cut short into grey rows with a warning, so the
// end-of-image marker is looked for: in the file's last bytes, after the
// last start of scan there (entropy-coded data never holds the marker; a
// thumbnail's own comes before its image's scan).
std::string JPEGReader::CutShort(const std::string& path) const {
  const NQ::FileHandle file = OpenForCheck(path);
  if (!file.Valid()) return "";
  const uint64_t length = file.GetSize();
  constexpr uint64_t kTail = 1 << 16;
  const uint64_t from = length > kTail ? length - kTail : 0;
  const std::vector<uint8_t> tail = BytesAt(file, from, kTail);
  int64_t scan = -1, end = -1;
  for (size_t i = 0; i + 1 < tail.size(); ++i) {
    if (tail[i] != 0xFF) continue;
    if (tail[i + 1] == 0xDA) scan = static_cast<int64_t>(i);
    if (tail[i + 1] == 0xD9) end = static_cast<int64_t>(i);
  }
  if (end >= 0 && end > scan) return "";
  return "the file is truncated: it ends at byte " + std::to_string(length) +
         " before its end-of-image marker";
}

Raster JPEGReader::DecodePlane(const std::string& path, int plane) const {
  std::vector<uint8_t> pixels;
  const JpegLayout layout = ReadJPEG(path, false, pixels);
  if (layout.width == 0) {
    LOG_WARNING("JPEG file %s: %s", path.c_str(), layout.problem.c_str());
    return Raster();
  }
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, layout.Channels()),
      glm::ivec3(static_cast<int>(layout.width), static_cast<int>(layout.height), 1));
  if (!result.Valid()) return result;
  const uint64_t stride = uint64_t(layout.width) * layout.components;
  for (uint32_t y = 0; y < layout.height; ++y) {
    std::copy_n(pixels.data() + y * stride, result.GetScanLineSize(),
                result.GetScanLinePtr(static_cast<int>(y)));
  }
  return result;
}
