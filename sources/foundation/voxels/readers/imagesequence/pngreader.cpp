#include "foundation/voxels/readers/imagesequence/pngreader.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/voxels/readers/shared/filelength.h"
#include "foundation/voxels/readers/shared/imagebounds.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Keeps libpng's text of the error in the decode's problem (its error
// pointer) for the refusal.
void ReportPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = std::string("cannot be decoded as PNG: ") + message;
  png_longjmp(png, 1);
}

void ReportPngWarning(png_structp png, png_const_charp message) {
  Log(1, "PNG: %s", message);
}

// What decoding a file tells of it; every field zero for a file that cannot
// be opened or decoded (the decode's Problem says why).
struct PngLayout {
  uint16_t channelCount = 0;  // 1 grey, 2 grey+alpha, 3 RGB (also palette), 4 RGBA
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int paletteCount = 0;

  ProjectIO::DataType DataType() const {
    return bitDepth == 16 ? ProjectIO::UINT16 : ProjectIO::UINT8;
  }
  // 0 (no channels) for a count outside 1 to 4.
  ProjectIO::Channels Channels() const {
    const bool counted = channelCount >= 1 && channelCount <= 4;
    return static_cast<ProjectIO::Channels>(counted ? channelCount : 0);
  }
};

// One decoded PNG file: the libpng handles holding its rows, released with
// the object.
class PngDecode {
 public:
  PngDecode() = default;
  PngDecode(const PngDecode&) = delete;
  PngDecode& operator=(const PngDecode&) = delete;
  ~PngDecode() {
    if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
  }

  // Decodes the whole file, or only its header (then Rows is not to be
  // used); the zero description when it cannot.
  PngLayout Read(const std::string& path, bool headerOnly = false);
  png_bytepp Rows() const { return png_get_rows(m_png, m_info); }
  const png_color* Palette() const { return m_palette; }
  // Why Read gave the zero description; "" after a decode.
  const std::string& Problem() const { return m_problem; }

 private:
  bool Decode(FILE* file, bool headerOnly);
  PngLayout Describe();

  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
  png_colorp m_palette = nullptr;
  std::string m_problem;
};

// libpng reports errors by jumping back here, so nothing with a destructor
// lives in this frame.
bool PngDecode::Decode(FILE* file, bool headerOnly) {
  m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_problem, ReportPngError,
                                 ReportPngWarning);
  if (!m_png) return false;
  m_info = png_create_info_struct(m_png);
  if (!m_info) return false;
  if (setjmp(png_jmpbuf(m_png))) return false;
  png_init_io(m_png, file);
  if (headerOnly) {
    png_read_info(m_png, m_info);
  } else {
    png_read_png(m_png, m_info, PNG_TRANSFORM_IDENTITY, nullptr);
  }
  return true;
}

PngLayout PngDecode::Describe() {
  PngLayout description;
  description.width = png_get_image_width(m_png, m_info);
  description.height = png_get_image_height(m_png, m_info);
  description.channelCount = png_get_channels(m_png, m_info);
  description.bitDepth = png_get_bit_depth(m_png, m_info);
  description.colorType = png_get_color_type(m_png, m_info);
  if (description.colorType & PNG_COLOR_MASK_PALETTE) {
    description.channelCount = 3;
    png_get_PLTE(m_png, m_info, &m_palette, &description.paletteCount);
  }
  return description;
}

// The signature and the size the header (then IHDR) claims, judged against
// the file's size before libpng allocates the rows; the file is rewound.
// `problem` says why the file is refused. (libpng calls a file too short
// for a signature a "Read Error".)
bool PlausibleHeader(FILE* file, const std::string& path, std::string& problem) {
  uint8_t head[26] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  if (got > 0 && png_sig_cmp(head, 0, got) != 0) {
    problem = "cannot be decoded as PNG: Not a PNG file";
    return false;
  }
  if (got < sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) return true;  // libpng reports it
  const auto big = [&](int at) {
    return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
           head[at + 3];
  };
  const uint32_t width = big(16), height = big(20);
  const int depth = head[24], colour = head[25];
  const int samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  const uint64_t rowBytes = (ImageBounds::SaturatingProduct(width, uint64_t(samples) * depth) + 7) / 8 + 1;
  std::string reason;
  if (ImageBounds::Plausible(ImageBounds::SaturatingProduct(rowBytes, height),
                             NQ::Storage::Current().Stat(path).size, ImageBounds::kRatioDeflate,
                             reason)) {
    return true;
  }
  problem = "the PNG header claims " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels: " + reason;
  return false;
}

PngLayout PngDecode::Read(const std::string& path, bool headerOnly) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    m_problem = "cannot be opened";
    return {};
  }
  if (!PlausibleHeader(file, path, m_problem)) {
    std::fclose(file);
    return {};
  }
  const bool decoded = Decode(file, headerOnly);
  std::fclose(file);
  return decoded ? Describe() : PngLayout{};
}

// Sample i of a row packed at `depth` bits (1, 2, 4 or 8), first sample in
// the most significant bits.
unsigned PackedSample(const png_byte* row, uint32_t i, int depth) {
  const uint32_t perByte = 8 / depth;
  const unsigned shift = 8 - depth * (i % perByte + 1);
  return (row[i / perByte] >> shift) & ((1u << depth) - 1);
}

void CopyPaletteRow(const png_byte* row, uint8_t* out, const PngLayout& d,
                    const png_color* palette) {
  for (uint32_t x = 0; x < d.width; ++x) {
    const unsigned index = PackedSample(row, x, d.bitDepth);
    // An index past the palette is a damaged file: its pixel stays black.
    if (!palette || static_cast<int>(index) >= d.paletteCount) continue;
    out[3 * x] = palette[index].red;
    out[3 * x + 1] = palette[index].green;
    out[3 * x + 2] = palette[index].blue;
  }
}

void CopyRow(const png_byte* row, uint8_t* out, const PngLayout& d, uint64_t bytes) {
  if (d.bitDepth == 16) {
    // PNG stores the most significant byte first; rasters hold host order.
    for (uint64_t i = 0; i + 1 < bytes; i += 2) {
      const uint16_t value = uint16_t(row[i] << 8 | row[i + 1]);
      std::memcpy(out + i, &value, 2);
    }
  } else if (d.bitDepth == 8) {
    std::copy_n(row, bytes, out);
  } else {
    const unsigned scale = 255u / ((1u << d.bitDepth) - 1);
    for (uint32_t x = 0; x < d.width; ++x) out[x] = uint8_t(PackedSample(row, x, d.bitDepth) * scale);
  }
}

// Copies the decoded rows into the plane, which has the decode's size and
// raster type.
void CopyPlane(Raster& plane, const PngLayout& d, const PngDecode& decode) {
  png_bytepp rows = decode.Rows();
  for (uint32_t y = 0; y < d.height; ++y) {
    uint8_t* out = plane.GetScanLinePtr(static_cast<int>(y));
    if (d.colorType & PNG_COLOR_MASK_PALETTE) {
      CopyPaletteRow(rows[y], out, d, decode.Palette());
    } else {
      CopyRow(rows[y], out, d, plane.GetScanLineSize());
    }
  }
}

ImageSequenceReader::FileDescription DescriptionOf(const PngLayout& layout,
                                                  const PngDecode& decode) {
  ImageSequenceReader::FileDescription description;
  description.problem = decode.Problem();
  description.width = layout.width;
  description.height = layout.height;
  description.dataType = layout.DataType();
  description.channels = layout.Channels();
  return description;
}

}  // namespace

PNGReader::PNGReader()
    : ImageSequenceReader({"PNG", "Only whole planes can be read from a sequence of PNGs",
                           "size or format"}) {}

ImageSequenceReader::FileDescription PNGReader::DescribeFile(const std::string& path) const {
  PngDecode decode;
  const PngLayout layout = decode.Read(path);
  return DescriptionOf(layout, decode);
}

std::optional<ImageSequenceReader::FileDescription> PNGReader::DescribeHeader(
    const std::string& path) const {
  PngDecode decode;
  const PngLayout layout = decode.Read(path, true);
  return DescriptionOf(layout, decode);
}

// The chunks are walked to the end chunk: one whose data reaches past the
// file's end, or a file that ends before the end chunk, is cut short.
std::string PNGReader::CutShort(const std::string& path) const {
  const NQ::FileHandle file = OpenForCheck(path);
  if (!file.Valid()) return "";
  const uint64_t length = file.GetSize();
  constexpr uint64_t kSignatureBytes = 8, kChunkOverhead = 12;
  // Without the signature there is no chunk structure to follow: the
  // decoder's refusal of a damaged file stands.
  const char* const kSignature = "\x89PNG\r\n\x1a\n";
  const std::vector<uint8_t> signature = BytesAt(file, 0, kSignatureBytes);
  if (signature.empty() || std::memcmp(signature.data(), kSignature, signature.size()) != 0) {
    return "";
  }
  // The start of a signature: the file ends before its first chunk.
  if (signature.size() < kSignatureBytes) {
    return TruncationOf(length, ClaimedEnd(kSignatureBytes, kChunkOverhead));
  }
  uint64_t at = kSignatureBytes;
  for (;;) {
    const std::vector<uint8_t> head = BytesAt(file, at, 8);
    // Without a whole chunk header, at least the end chunk is missing.
    if (head.size() < 8) return TruncationOf(length, ClaimedEnd(at, kChunkOverhead));
    const uint64_t data = uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    const uint64_t end = ClaimedEnd(at, kChunkOverhead + data);
    if (end > length || std::memcmp(head.data() + 4, "IEND", 4) == 0) {
      return TruncationOf(length, end);
    }
    at = end;
  }
}

Raster PNGReader::DecodePlane(const std::string& path, int plane) const {
  PngDecode decode;
  const PngLayout layout = decode.Read(path);
  if (layout.width == 0) {
    LOG_WARNING("PNG file %s: %s", path.c_str(), decode.Problem().c_str());
    return Raster();
  }
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(layout.DataType(), layout.Channels()),
      glm::ivec3(static_cast<int>(layout.width), static_cast<int>(layout.height), 1));
  if (result.Valid()) CopyPlane(result, layout, decode);
  return result;
}

DataProvider OpenPNGs(std::vector<std::string> files) {
  auto reader = std::make_shared<PNGReader>();
  reader->OpenFiles(files);
  return DataProvider(reader);
}
