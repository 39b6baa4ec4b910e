/*
 * Decodes PNG files with libpng and copies their rows into rasters. OpenFiles decodes the first
 * file only to learn its format, and ReadBlock later decodes the file of the requested plane and
 * accepts it only if its geometry matches. Each decode lives in a PngDecode object that owns the
 * libpng handles, so rows and palette must be copied out before it goes. Packed grey, palette and
 * 16-bit samples are converted during that copy, not by libpng.
 */
#include "foundation/voxels/pngreader.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/voxels/planerequest.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqlog.h"

namespace {

// libpng requires that an error handler does not return. The jump lands at the setjmp in Decode,
// which then reports failure.
void ReportPngError(png_structp png, png_const_charp message) {
  LOG_WARNING("PNG decoding failed: %s", message);
  png_longjmp(png, 1);
}

// Returning lets libpng carry on, so a warning alone does not fail the decode.
void ReportPngWarning(png_structp png, png_const_charp message) {
  Log(1, "PNG: %s", message);
}

// One decoded PNG file: the libpng handles holding its rows, released with
// the object.
class PngDecode {
 public:
  PngDecode() = default;
  PngDecode(const PngDecode&) = delete;
  PngDecode& operator=(const PngDecode&) = delete;
  ~PngDecode() {
    // The info struct may be missing if its creation failed. Destroying it also frees the rows and
    // palette, so pointers from Rows() and Palette() end with this object.
    if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
  }

  // Decodes the whole file; the zero description when it cannot.
  PNGReader::Description Read(const std::string& path);
  png_bytepp Rows() const { return png_get_rows(m_png, m_info); }
  const png_color* Palette() const { return m_palette; }

 private:
  bool Decode(FILE* file);
  PNGReader::Description Describe();

  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
  // Points into m_info and is not owned; stays null unless Describe finds a palette picture.
  png_colorp m_palette = nullptr;
};

// libpng reports errors by jumping back here, so nothing with a destructor
// lives in this frame.
bool PngDecode::Decode(FILE* file) {
  m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReportPngError, ReportPngWarning);
  if (!m_png) return false;
  m_info = png_create_info_struct(m_png);
  if (!m_info) return false;
  // Must be set before the reading calls below, since an error in them jumps here. The handles are
  // members rather than locals, so the destructor can still release them after a jump.
  if (setjmp(png_jmpbuf(m_png))) return false;
  png_init_io(m_png, file);
  // The identity transform leaves samples as the file packs them: several to a byte below 8 bits,
  // high byte first at 16. The copy functions rely on that layout.
  png_read_png(m_png, m_info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

// Call only after Decode succeeded. It also fetches the palette that CopyPlane needs later.
PNGReader::Description PngDecode::Describe() {
  PNGReader::Description description;
  description.width = png_get_image_width(m_png, m_info);
  description.height = png_get_image_height(m_png, m_info);
  description.channelCount = png_get_channels(m_png, m_info);
  description.bitDepth = png_get_bit_depth(m_png, m_info);
  description.colorType = png_get_color_type(m_png, m_info);
  if (description.colorType & PNG_COLOR_MASK_PALETTE) {
    // libpng counts one channel, the index, but the raster receives the looked-up colour, so three
    // are described. Indices have at most 8 bits, so the data type below becomes UINT8.
    description.channelCount = 3;
    png_get_PLTE(m_png, m_info, &m_palette, &description.paletteCount);
  }
  description.dataType = description.bitDepth == 16 ? ProjectIO::UINT16 : ProjectIO::UINT8;
  if (description.channelCount >= 1 && description.channelCount <= 4) {
    description.channels = static_cast<ProjectIO::Channels>(description.channelCount);
  }
  return description;
}

PNGReader::Description PngDecode::Read(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    LOG_WARNING("Can not open PNG file %s", path.c_str());
    return {};
  }
  const bool decoded = Decode(file);
  // An error inside libpng also ends as a normal return from Decode, so the file is closed on both
  // outcomes.
  std::fclose(file);
  return decoded ? Describe() : PNGReader::Description{};
}

bool SameGeometry(const PNGReader::Description& a, const PNGReader::Description& b) {
  return a.width == b.width && a.height == b.height && a.bitDepth == b.bitDepth &&
         a.colorType == b.colorType && a.channelCount == b.channelCount;
}

// Sample i of a row packed at `depth` bits (1, 2, 4 or 8), first sample in
// the most significant bits.
unsigned PackedSample(const png_byte* row, uint32_t i, int depth) {
  // For depth 2 and i = 5 there are 4 samples a byte, so the sample is in byte 1 with shift 8 - 2
  // x 2 = 4, that is, bits 5 and 4.
  const uint32_t perByte = 8 / depth;
  const unsigned shift = 8 - depth * (i % perByte + 1);
  return (row[i / perByte] >> shift) & ((1u << depth) - 1);
}

void CopyPaletteRow(const png_byte* row, uint8_t* out, const PNGReader::Description& d,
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

void CopyRow(const png_byte* row, uint8_t* out, const PNGReader::Description& d, uint64_t bytes) {
  if (d.bitDepth == 16) {
    // PNG stores the most significant byte first; rasters hold host order.
    for (uint64_t i = 0; i + 1 < bytes; i += 2) {
      // Building the value by shifts gives the same number on any host: bytes 0x12 0x34 become
      // 0x1234.
      const uint16_t value = uint16_t(row[i] << 8 | row[i + 1]);
      std::memcpy(out + i, &value, 2);
    }
  } else if (d.bitDepth == 8) {
    std::copy_n(row, bytes, out);
  } else {
    // The division is exact for each packed depth: 255 for 1 bit, 85 for 2 and 17 for 4, so a
    // 4-bit 15 becomes 255. PNG allows these depths only for grey and palette pictures, hence one
    // output byte a pixel.
    const unsigned scale = 255u / ((1u << d.bitDepth) - 1);
    for (uint32_t x = 0; x < d.width; ++x) out[x] = uint8_t(PackedSample(row, x, d.bitDepth) * scale);
  }
}

// Copies the decoded rows into the plane, which has the first file's
// geometry; the caller made sure the decode has it too.
void CopyPlane(Raster& plane, const PNGReader::Description& d, const PngDecode& decode) {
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

}  // namespace

void PNGReader::OpenFiles(const std::vector<std::string>& files) {
  m_files = files;
  m_description = {};
  if (m_files.empty()) return;
  PngDecode decode;
  // Only the description is kept; the decoded pixels go with the local object, and reading plane 0
  // decodes the file again.
  m_description = decode.Read(m_files.front());
}

glm::ivec3 PNGReader::GetSize() const {
  return glm::ivec3(static_cast<int>(m_description.width), static_cast<int>(m_description.height),
                    static_cast<int>(m_files.size()));
}

Raster PNGReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const int index = PlaneIndexOfRequest(offset, size, GetSize().x, GetSize().y,
                                        static_cast<int>(m_files.size()));
  VQASSERT(index >= 0, "Only whole planes can be read from a sequence of PNGs");
  if (index < 0) return Raster();
  // The raster takes the first file's type and exists before decoding, so the failure paths below
  // can return it as the empty plane.
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(m_description.dataType, m_description.channels),
      size);
  if (!result.Valid()) return result;
  PngDecode decode;
  const Description description = decode.Read(m_files[index]);
  // A PNG cannot have width 0, so a zero width marks a file that failed to open or decode.
  if (description.width == 0) return result;
  if (!SameGeometry(description, m_description)) {
    LOG_WARNING("PNG file %s differs in size or format from the first file; its plane stays empty",
                m_files[index].c_str());
    return result;
  }
  CopyPlane(result, m_description, decode);
  return result;
}

DataProvider OpenPNGs(std::vector<std::string> files) {
  auto reader = std::make_shared<PNGReader>();
  reader->OpenFiles(files);
  return DataProvider(reader);
}
