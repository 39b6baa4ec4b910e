/*
 * Decodes a JPEG 2000 image held in memory into a DICOMReader::Description. DecodeJ2KImage wraps
 * the bytes in a MemorySource, Decode runs OpenJPEG over it through the read, skip and seek
 * callbacks, Interleave packs the component planes into DICOMSamples, and MapDICOMSamples turns
 * those into the description. Failures found here are thrown as std::logic_error, and the
 * unique_ptr deleters release the OpenJPEG objects on the way out.
 */
#include "foundation/voxels/dicomj2kdecoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "foundation/voxels/dicomsamples.h"
#include "misc/littleendian.h"
#include "nqframework/nqlog.h"

namespace {

// The bytes OpenJPEG reads from, with its read position.
struct MemorySource {
  // Borrowed, not owned: the caller's buffer has to outlive the decoding.
  const unsigned char* data;
  size_t length;
  // Stays within 0 to length; the callbacks subtract it from length unsigned, which would wrap if
  // it went past.
  size_t position = 0;
};

// Copies what is left when less than asked: at position 8 of 10 a request for 4 gives 2, and the
// next call gives -1, OpenJPEG's sign for the end of the stream.
OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* source = static_cast<MemorySource*>(user);
  const size_t count = std::min<size_t>(bytes, source->length - source->position);
  if (count == 0) return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(buffer, source->data + source->position, count);
  source->position += count;
  return count;
}

// Returns the distance really moved, cut at either end of the data: -5 from position 3 goes to 0
// and returns -3.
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
  // An offset equal to length is accepted and makes the next read report the end; a refused offset
  // leaves the position as it was.
  if (offset < 0 || static_cast<uint64_t>(offset) > source->length) return OPJ_FALSE;
  source->position = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

// The handlers only log. Decode learns of a failure from the return values and throws there.
void LogError(const char* message, void*) { LOG_WARNING("OpenJPEG: %s", message); }
void LogWarning(const char* message, void*) { Log(1, "OpenJPEG: %s", message); }

// The coding by the first bytes: a bare code stream or a JP2 file.
OPJ_CODEC_FORMAT FormatOf(const unsigned char* bytes, size_t length) {
  static const unsigned char kJP2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
  // The length is tested before the bytes are touched, so a very short input ends as unknown.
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

// The stream keeps a pointer to `source`, so the source must live until this returns; the image
// does not depend on it afterwards.
std::unique_ptr<opj_image_t, ImageDeleter> Decode(MemorySource& source) {
  const OPJ_CODEC_FORMAT format = FormatOf(source.data, source.length);
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(
      opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) throw std::logic_error("fail to ceate stream:opj_stream_create");
  // The null third argument is the free function: OpenJPEG must not release the source, which
  // belongs to the caller.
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
  // Set before the setup, so that messages from it reach the log too.
  opj_set_error_handler(codec.get(), LogError, nullptr);
  opj_set_warning_handler(codec.get(), LogWarning, nullptr);
  if (!opj_setup_decoder(codec.get(), &parameters)) {
    throw std::logic_error("[ERROR] openjpeg - failed to setup the decoder");
  }
  opj_image_t* header = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &header)) {
    // No unique_ptr holds the header yet, so it is released by hand; opj_image_destroy accepts
    // null.
    opj_image_destroy(header);
    throw std::logic_error("[ERROR] openjpeg - failed to read the header");
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(header);
  if (!opj_decode(codec.get(), stream.get(), image.get())) {
    throw std::logic_error("[ERROR] openjpeg - failed to decode image");
  }
  // A failure here rejects the image even though opj_decode has succeeded.
  if (!opj_end_decompress(codec.get(), stream.get())) {
    throw std::logic_error("[ERROR] openjpeg - failed to decode tile");
  }
  return image;
}

// The components interleaved, as 8- or 16-bit stored samples.
DICOMSamples Interleave(const opj_image_t& image) {
  // Needs at least one component; DecodeJ2KImage checks that before the call.
  const opj_image_comp_t& first = image.comps[0];
  if (image.numcomps > 4 || first.prec < 1 || first.prec > 16) {
    throw std::logic_error("Too many components or bits per component.");
  }
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& component = image.comps[c];
    // One pixel index and one precision serve all planes below, so a smaller plane, such as
    // subsampled colour, would be read past its end.
    if (component.w != first.w || component.h != first.h || component.prec != first.prec ||
        component.sgnd != first.sgnd || !component.data) {
      throw std::logic_error("Components have different sizes or precisions.");
    }
  }
  DICOMSamples samples;
  samples.width = first.w;
  samples.height = first.h;
  samples.channels = static_cast<int>(image.numcomps);
  // 12-bit samples, for example, get 16 bits allocated and 12 stored.
  samples.bitsAllocated = first.prec <= 8 ? 8 : 16;
  samples.bitsStored = static_cast<int>(first.prec);
  samples.isSigned = first.sgnd != 0;
  // Widened before multiplying, so that the product is not formed in 32 bits.
  const size_t pixels = size_t(first.w) * first.h;
  const size_t width = static_cast<size_t>(samples.bitsAllocated / 8);
  samples.bytes.resize(pixels * image.numcomps * width);
  for (size_t i = 0; i < pixels; ++i) {
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
      // Signed values go in two's complement in the stored bits, as a file
      // stores them.
      const auto value = static_cast<uint32_t>(image.comps[c].data[i]);
      // For pixel 2, channel 1 of a 3-channel 16-bit image the offset is (2 x 3 + 1) x 2 = 14.
      unsigned char* at = samples.bytes.data() + (i * image.numcomps + c) * width;
      if (width == 1) {
        // Keeps the low byte, so -1 is stored as 0xFF.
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
                                        std::optional<int> shift) {
  if (!bytes || length == 0) throw std::logic_error("input data is null");
  MemorySource source{reinterpret_cast<const unsigned char*>(bytes), length};
  const auto image = Decode(source);
  // Has to come before Interleave, which reads the first component unconditionally.
  if (image->numcomps == 0) throw std::logic_error("[ERROR] openjpeg - failed to decode image");
  DICOMReader::Description description = MapDICOMSamples(Interleave(*image), info, shift);
  // Set after the mapping, so it replaces whatever depth MapDICOMSamples gave.
  description.m_depth = 0;
  return description;
}
