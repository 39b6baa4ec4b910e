/*
 * Decodes JPEG files with libjpeg and copies their rows into rasters, one file to a plane. Opening
 * decodes the first file in full just to learn its geometry and sample type; those pixels are
 * dropped, and a later read of that plane decodes the file again. A fatal libjpeg error jumps back
 * into Decode, which returns false; ReadJPEG turns that into a zero description, and ReadBlock
 * into a plane left as it was constructed.
 */
#include "foundation/voxels/jpegreader.h"

// libjpeg's header needs FILE and size_t declared first.
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

#include <algorithm>
#include <new>

#include "foundation/voxels/planerequest.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqlog.h"

namespace {

// libjpeg's error manager with the jump point its error exit returns to.
struct JpegErrorManager {
  // Has to stay the first member: libjpeg knows just this part's address, and ErrorExit casts it
  // back to the whole struct.
  jpeg_error_mgr standard;
  std::jmp_buf jump;
};

void OutputMessage(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  LOG_WARNING("JPEG: %s", message);
}

// libjpeg requires that this handler not return; the value 1 makes setjmp in Decode take its
// cleanup branch.
void ErrorExit(j_common_ptr info) {
  info->err->output_message(info);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Decodes the open file into `pixels` (rows top to bottom, samples
// interleaved). libjpeg leaves by jumping back here on an error, so this
// frame holds nothing with a destructor; `pixels` lives in the caller's.
bool Decode(FILE* file, JPEGReader::Description& description, std::vector<uint8_t>& pixels) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  // Installed before jpeg_create_decompress, which can already report an error. jpeg_std_error
  // fills in the default handlers, so the two overrides have to come after it.
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = ErrorExit;
  errors.standard.output_message = OutputMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // Widened to 64 bits before multiplying: 40000 x 40000 pixels of 3 components take 4,800,000,000
  // bytes, more than 32 bits hold.
  const uint64_t stride = uint64_t(info.output_width) * info.output_components;
  try {
    pixels.resize(stride * info.output_height);
  } catch (const std::bad_alloc&) {
    LOG_WARNING("JPEG image of %u x %u pixels does not fit in memory", info.output_width,
                info.output_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  // jpeg_read_scanlines advances output_scanline itself, which moves the row pointer and ends the
  // loop.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  description.width = info.output_width;
  description.height = info.output_height;
  description.components = static_cast<uint16_t>(info.output_components);
  description.bitDepth = info.data_precision;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Decodes a whole file; the zero description (and no pixels) when it cannot.
JPEGReader::Description ReadJPEG(const std::string& path, std::vector<uint8_t>& pixels) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    LOG_WARNING("Can not open JPEG file %s", path.c_str());
    return {};
  }
  JPEGReader::Description description;
  const bool decoded = Decode(file, description, pixels);
  std::fclose(file);
  // An error part way through leaves the buffer sized and partly filled, hence the clear.
  if (!decoded) {
    pixels.clear();
    return {};
  }
  description.dataType = ProjectIO::UINT8;
  // A component count outside 1 to 4 leaves channels at zero.
  if (description.components >= 1 && description.components <= 4) {
    description.channels = static_cast<ProjectIO::Channels>(description.components);
  }
  return description;
}

// Channels need no comparison, as they follow from the components.
bool SameGeometry(const JPEGReader::Description& a, const JPEGReader::Description& b) {
  return a.width == b.width && a.height == b.height && a.components == b.components;
}

}  // namespace

void JPEGReader::OpenFiles(const std::vector<std::string>& files) {
  m_files = files;
  m_description = {};
  if (m_files.empty()) return;
  std::vector<uint8_t> pixels;
  m_description = ReadJPEG(m_files.front(), pixels);
}

glm::ivec3 JPEGReader::GetSize() const {
  return glm::ivec3(static_cast<int>(m_description.width), static_cast<int>(m_description.height),
                    static_cast<int>(m_files.size()));
}

Raster JPEGReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const int index = PlaneIndexOfRequest(offset, size, GetSize().x, GetSize().y,
                                        static_cast<int>(m_files.size()));
  VQASSERT(index >= 0, "Reading arbitrary block from a sequence of jpegs is not supported");
  // Where the assertion does not stop the program, this keeps a negative index away from m_files.
  if (index < 0) return Raster();
  Raster result = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(m_description.dataType, m_description.channels),
      size);
  if (!result.Valid()) return result;
  std::vector<uint8_t> pixels;
  const Description description = ReadJPEG(m_files[index], pixels);
  // A decoded picture is at least one pixel wide, so zero width means failure.
  if (description.width == 0) return result;
  if (!SameGeometry(description, m_description)) {
    LOG_WARNING("JPEG file %s differs in size or format from the first file; its plane stays empty",
                m_files[index].c_str());
    return result;
  }
  const uint64_t stride = uint64_t(description.width) * description.components;
  for (uint32_t y = 0; y < description.height; ++y) {
    std::copy_n(pixels.data() + y * stride, result.GetScanLineSize(),
                result.GetScanLinePtr(static_cast<int>(y)));
  }
  return result;
}
