#include "foundation/voxels/readers/dicom/dicomj2kdecoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/voxels/readers/dicom/dicomsamples.h"
#include "foundation/voxels/readers/shared/imagebounds.h"
#include "misc/littleendian.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// The bytes OpenJPEG reads from, with its read position.
struct MemorySource {
  const unsigned char* data;
  size_t length;
  size_t position = 0;
};

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* source = static_cast<MemorySource*>(user);
  const size_t count = std::min<size_t>(bytes, source->length - source->position);
  if (count == 0) return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(buffer, source->data + source->position, count);
  source->position += count;
  return count;
}

OPJ_OFF_T SkipSource(OPJ_OFF_T bytes, void* user) {
  auto* source = static_cast<MemorySource*>(user);
  if (bytes < 0) {
    const size_t back = std::min<size_t>(static_cast<size_t>(-bytes), source->position);
    source->position -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  const size_t count =
      std::min<size_t>(static_cast<size_t>(bytes), source->length - source->position);
  source->position += count;
  return static_cast<OPJ_OFF_T>(count);
}

OPJ_BOOL SeekSource(OPJ_OFF_T offset, void* user) {
  auto* source = static_cast<MemorySource*>(user);
  if (offset < 0 || static_cast<uint64_t>(offset) > source->length) return OPJ_FALSE;
  source->position = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

void LogError(const char* message, void*) { LOG_WARNING("OpenJPEG: %s", message); }
// What the decoder tolerates in a code stream it decodes (a tile-part
// count out of line) is a notice for --verbose, not a warning every user
// of the file would see once per decode.
void LogWarning(const char* message, void*) { Log(0, "OpenJPEG: %s", message); }

// The bytes OpenJPEG allocates for the decoded image the header claims: a
// 32-bit sample per component sample. A code stream of a few hundred bytes
// may claim a gigapixel image, and the decoder allocates its tiles and code
// blocks as it goes; the claim is checked before any of that.
uint64_t DecodedBytes(const opj_image_t& header) {
  uint64_t total = 0;
  for (OPJ_UINT32 c = 0; c < header.numcomps; ++c) {
    const opj_image_comp_t& component = header.comps[c];
    const uint64_t dx = std::max<OPJ_UINT32>(component.dx, 1);
    const uint64_t dy = std::max<OPJ_UINT32>(component.dy, 1);
    const uint64_t width = (uint64_t(header.x1) - std::min(header.x0, header.x1) + dx - 1) / dx;
    const uint64_t height = (uint64_t(header.y1) - std::min(header.y0, header.y1) + dy - 1) / dy;
    const uint64_t bytes = ImageBounds::SaturatingProduct(ImageBounds::SaturatingProduct(width, height), 4);
    total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
  }
  return total;
}

uint64_t LoadBigEndian(const unsigned char* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

// The code stream inside a JP2 file (its "jp2c" box), or the bytes
// themselves when they are a bare code stream; empty when there is none.
std::pair<const unsigned char*, size_t> CodeStream(const unsigned char* bytes, size_t length) {
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F) return {bytes, length};
  size_t at = 0;
  while (length - at >= 8) {
    uint64_t box = LoadBigEndian(bytes + at, 4);
    size_t header = 8;
    if (box == 1) {
      if (length - at < 16) break;
      box = LoadBigEndian(bytes + at + 8, 8);
      header = 16;
    } else if (box == 0) {
      box = length - at;  // the last box runs to the end
    }
    if (box < header || box > length - at) break;
    if (std::memcmp(bytes + at + 4, "jp2c", 4) == 0) return {bytes + at + header, size_t(box) - header};
    at += size_t(box);
  }
  return {nullptr, 0};
}

// Every tile has at least one tile-part, a start-of-tile and a
// start-of-data marker of 14 bytes. The decoder sets up every tile the
// size marker claims while it reads the header, some kilobytes each, so a
// stream claiming more tiles than its bytes can hold is refused before.
constexpr uint64_t kLeastTileBytes = 14;

void CheckTileCount(const unsigned char* bytes, size_t length) {
  const auto [stream, size] = CodeStream(bytes, length);
  // The size marker follows the start of the stream: its 38 bytes name the
  // image and tile extents (checked for sense by the decoder).
  if (stream == nullptr || size < 42 || stream[2] != 0xFF || stream[3] != 0x51) return;
  const uint64_t width = LoadBigEndian(stream + 8, 4), height = LoadBigEndian(stream + 12, 4);
  const uint64_t tileWidth = LoadBigEndian(stream + 24, 4), tileHeight = LoadBigEndian(stream + 28, 4);
  const uint64_t tileX = LoadBigEndian(stream + 32, 4), tileY = LoadBigEndian(stream + 36, 4);
  if (tileWidth == 0 || tileHeight == 0 || tileX >= width || tileY >= height) return;
  const uint64_t tiles = ((width - tileX + tileWidth - 1) / tileWidth) * ((height - tileY + tileHeight - 1) / tileHeight);
  if (tiles > size / kLeastTileBytes) {
    throw std::logic_error("[ERROR] openjpeg - the header claims " + std::to_string(tiles) + " tiles, more than " +
                           std::to_string(size) + " bytes hold");
  }
}

// The coding by the first bytes: a bare code stream or a JP2 file.
OPJ_CODEC_FORMAT FormatOf(const unsigned char* bytes, size_t length) {
  static const unsigned char kJP2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F) return OPJ_CODEC_J2K;
  if (length >= 8 && std::memcmp(bytes, kJP2Signature, 8) == 0) return OPJ_CODEC_JP2;
  return OPJ_CODEC_UNKNOWN;
}

struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

std::unique_ptr<opj_image_t, ImageDeleter> Decode(MemorySource& source) {
  const OPJ_CODEC_FORMAT format = FormatOf(source.data, source.length);
  CheckTileCount(source.data, source.length);
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(
      opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) throw std::logic_error("fail to ceate stream:opj_stream_create");
  opj_stream_set_user_data(stream.get(), &source, nullptr);
  opj_stream_set_user_data_length(stream.get(), source.length);
  opj_stream_set_read_function(stream.get(), ReadSource);
  opj_stream_set_skip_function(stream.get(), SkipSource);
  opj_stream_set_seek_function(stream.get(), SeekSource);
  if (format == OPJ_CODEC_UNKNOWN) throw std::logic_error("invalid decod_format");
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!codec) throw std::logic_error("[ERROR] openjpeg - failed to setup the decoder");
  opj_set_error_handler(codec.get(), LogError, nullptr);
  opj_set_warning_handler(codec.get(), LogWarning, nullptr);
  if (!opj_setup_decoder(codec.get(), &parameters)) {
    throw std::logic_error("[ERROR] openjpeg - failed to setup the decoder");
  }
  opj_image_t* header = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &header)) {
    opj_image_destroy(header);
    throw std::logic_error("[ERROR] openjpeg - failed to read the header");
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(header);
  std::string reason;
  if (!ImageBounds::Plausible(DecodedBytes(*image), source.length, ImageBounds::kRatioUnbounded, reason)) {
    throw std::logic_error("[ERROR] openjpeg - the image the header claims cannot be decoded: " + reason);
  }
  if (!opj_decode(codec.get(), stream.get(), image.get())) {
    throw std::logic_error("[ERROR] openjpeg - failed to decode image");
  }
  if (!opj_end_decompress(codec.get(), stream.get())) {
    throw std::logic_error("[ERROR] openjpeg - failed to decode tile");
  }
  return image;
}

// The components interleaved, as 8- or 16-bit stored samples: as wide as
// the header allocates, or as the code stream's precision needs.
DICOMSamples Interleave(const opj_image_t& image, const DICOMFileInfo& info) {
  const opj_image_comp_t& first = image.comps[0];
  if (image.numcomps > 4 || first.prec < 1 || first.prec > 16) {
    throw std::logic_error("Too many components or bits per component.");
  }
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& component = image.comps[c];
    if (component.w != first.w || component.h != first.h || component.prec != first.prec ||
        component.sgnd != first.sgnd || !component.data) {
      throw std::logic_error("Components have different sizes or precisions.");
    }
  }
  DICOMSamples samples;
  samples.width = first.w;
  samples.height = first.h;
  samples.channels = static_cast<int>(image.numcomps);
  samples.bitsAllocated = first.prec <= 8 && info.m_iAllocated != 16 ? 8 : 16;
  // The header says how many bits the samples are; the code stream's
  // precision is the encoder's choice (16 bits for 12 stored, or the bits
  // the samples need under a header of 16), and the stored samples must map
  // back to the file's values as the header describes them.
  const bool headerFits = info.m_iStored >= 1 && info.m_iStored <= samples.bitsAllocated;
  samples.bitsStored = headerFits ? info.m_iStored : static_cast<int>(first.prec);
  samples.isSigned = first.sgnd != 0;
  const size_t pixels = size_t(first.w) * first.h;
  const size_t width = static_cast<size_t>(samples.bitsAllocated / 8);
  samples.bytes.resize(pixels * image.numcomps * width);
  for (size_t i = 0; i < pixels; ++i) {
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
      // Signed values go in two's complement in the stored bits, as a file
      // stores them.
      const auto value = static_cast<uint32_t>(image.comps[c].data[i]);
      unsigned char* at = samples.bytes.data() + (i * image.numcomps + c) * width;
      if (width == 1) {
        at[0] = static_cast<unsigned char>(value);
      } else {
        LittleEndian::Store(at, static_cast<uint16_t>(value));
      }
    }
  }
  return samples;
}

}  // namespace

DICOMReader::Description DecodeJ2KImage(const char* bytes, size_t length, const DICOMFileInfo& info,
                                        const DICOMSeriesScale& scale) {
  if (!bytes || length == 0) throw std::logic_error("input data is null");
  MemorySource source{reinterpret_cast<const unsigned char*>(bytes), length};
  const auto image = Decode(source);
  if (image->numcomps == 0) throw std::logic_error("[ERROR] openjpeg - failed to decode image");
  DICOMSamples samples = Interleave(*image, info);
  // Encoders that store signed samples' bit patterns in a code stream marked
  // unsigned are common; the header's Pixel Representation tells what the
  // bits mean.
  samples.isSigned = samples.isSigned || info.m_bSigned;
  DICOMReader::Description description = MapDICOMSamples(std::move(samples), info, scale);
  description.m_depth = 0;
  return description;
}
