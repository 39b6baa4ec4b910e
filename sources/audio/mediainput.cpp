#include "audio/mediainput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "audio/mp4sizefixedfile.h"
#include "audio/mp4tracksizes.h"
#include "foundation/voxels/raster/picturebounds.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kAllowedProtocols = "file";

// Demuxers that read what their input names rather than the input itself:
// concat lists and IMF compositions through inputs of their own (which take
// neither this opener nor its refusals), HLS playlists and DASH manifests
// (which also wait for a live list to grow), session descriptions. Demuxers
// that read no file at all (network streams, image sequences) are left out
// by their flag.
bool ReadsWhatItNames(const AVInputFormat* format) {
  if (format->flags & AVFMT_NOFILE) return true;
  static const char* const kNaming[] = {"concat", "imf", "hls", "dash", "sdp"};
  for (const char* name : kNaming) {
    if (std::strcmp(format->name, name) == 0) return true;
  }
  return false;
}

const std::string& AllowedFormats() {
  static const std::string formats = [] {
    std::string names;
    void* position = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&position)) {
      if (ReadsWhatItNames(format)) continue;
      if (!names.empty()) names += ",";
      names += format->name;
    }
    return names;
  }();
  return formats;
}

// Only a regular file: a FIFO or a device would block or never end.
bool IsRegularFile(const std::string& path, int& error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    error = AVERROR(errno);
    return false;
  }
  error = AVERROR(EPERM);
  return S_ISREG(status.st_mode);
}

}  // namespace

MediaInput::~MediaInput() { Close(); }

int MediaInput::Open(const char* path) {
  Close();
  m_path = path != nullptr ? path : "";
  m_fileOpened = false;
  int refused = 0;
  if (!IsRegularFile(m_path, refused)) return refused;
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return AVERROR(ENOMEM);
  // Nested demuxers share the opener and its opaque pointer, so every
  // resource any of them asks for comes through OpenResource.
  context->opaque = this;
  context->io_open = &MediaInput::OpenResource;
  std::unique_ptr<Mp4SizeFixedFile> fixed;
  const int fixing = OpenSizeFixed(context, fixed);
  if (fixing < 0) {
    avformat_free_context(context);
    return fixing;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
  av_dict_set(&options, "format_whitelist", AllowedFormats().c_str(), 0);
  const int result = avformat_open_input(&context, m_path.c_str(), nullptr, &options);
  av_dict_free(&options);
  // On failure FFmpeg has freed the context and set it to null; a custom
  // input is left to its owner.
  if (result < 0) return result;
  // The fixed file now goes with the context (CloseContext frees it).
  fixed.release();
  // The file is open: from here on nothing more may be, and the context no
  // longer needs this object (Release may hand it on).
  context->io_open = &MediaInput::RefuseResource;
  context->opaque = nullptr;
  m_context = context;
  return 0;
}

void MediaInput::Close() {
  CloseContext(&m_context);
  m_context = nullptr;
}

void MediaInput::CloseContext(AVFormatContext** context) { Mp4SizeFixedFile::Close(context); }

int MediaInput::OpenSizeFixed(AVFormatContext* context, std::unique_ptr<Mp4SizeFixedFile>& fixed) {
  AVIOContext* file = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
  const int opened = avio_open2(&file, m_path.c_str(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return opened;
  std::vector<Mp4TrackSizes::SizeFix> fixes =
      Mp4TrackSizes::Find(avio_size(file), [file](int64_t offset, uint8_t* destination, int length) {
        return avio_seek(file, offset, SEEK_SET) == offset && avio_read(file, destination, length) == length;
      });
  if (fixes.empty() || avio_seek(file, 0, SEEK_SET) != 0) {
    avio_closep(&file);
    return 0;
  }
  for (const Mp4TrackSizes::SizeFix& fix : fixes) {
    LOG_WARNING("%s: the track box at byte %lld claims a size that runs over the next track; read as %u bytes",
                m_path.c_str(), static_cast<long long>(fix.offset), fix.size);
  }
  fixed = Mp4SizeFixedFile::Make(file, std::move(fixes));
  if (fixed == nullptr) return AVERROR(ENOMEM);
  context->pb = fixed->Input();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The demuxer reads the file through the fixed input: nothing else may
  // be opened.
  m_fileOpened = true;
  return 0;
}

AVFormatContext* MediaInput::Release() {
  AVFormatContext* context = m_context;
  m_context = nullptr;
  return context;
}

int MediaInput::OpenResource(AVFormatContext* context, AVIOContext** resource, const char* url, int flags,
                             AVDictionary** options) {
  auto* input = static_cast<MediaInput*>(context->opaque);
  if (input == nullptr || input->m_fileOpened || url == nullptr || input->m_path != url) {
    return AVERROR(EPERM);
  }
  input->m_fileOpened = true;
  AVDictionary* local = nullptr;
  AVDictionary** settings = options != nullptr ? options : &local;
  av_dict_set(settings, "protocol_whitelist", kAllowedProtocols, 0);
  const int result = avio_open2(resource, url, flags, &context->interrupt_callback, settings);
  av_dict_free(&local);
  return result;
}

int MediaInput::RefuseResource(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

std::string MediaInput::VideoRefusal(const AVCodecParameters* parameters) {
  const auto format = static_cast<AVPixelFormat>(parameters->format);
  if (format == AV_PIX_FMT_NONE || av_pix_fmt_desc_get(format) == nullptr) return "unknown pixel format";
  if (sws_isSupportedInput(format) == 0) {
    return std::string("pixel format ") + av_get_pix_fmt_name(format) + " cannot be converted";
  }
  std::string reason;
  if (!PictureBounds::Allowed(parameters->width, parameters->height, 4, reason)) return reason;
  return "";
}

std::string MediaInput::StreamFactsRefusal(AVFormatContext* context) {
  if (avformat_find_stream_info(context, nullptr) < 0) return "Could not find stream information";
  const std::string damage = SampleTableRefusal(context);
  return damage.empty() ? "" : "The file is damaged: " + damage;
}

std::string MediaInput::SampleTableRefusal(AVFormatContext* context) {
  if (std::strncmp(context->iformat->name, "mov,", 4) != 0 || context->pb == nullptr) return "";
  const int64_t fileSize = avio_size(context->pb);
  if (fileSize < 0) return "";
  // The file starts with a box's header, where no sample can lie; the
  // demuxer also reads a chunk offset of 2^63 or more as 0.
  constexpr int64_t kFirstSampleByte = 8;
  for (unsigned index = 0; index < context->nb_streams; ++index) {
    AVStream* stream = context->streams[index];
    const int count = avformat_index_get_entries_count(stream);
    // Sample sizes listed but no chunk to place them in: the stream would
    // play as empty (a video without its sound).
    if (count == 0 && stream->nb_frames > 0) {
      return "stream " + std::to_string(index) + " lists " + std::to_string(stream->nb_frames) +
             " samples and places none";
    }
    for (int sample = 0; sample < count; ++sample) {
      const AVIndexEntry* entry = avformat_index_get_entry(stream, sample);
      if (entry->pos >= kFirstSampleByte && entry->pos + entry->size <= fileSize) continue;
      return "sample " + std::to_string(sample + 1) + " of stream " + std::to_string(index) + " lies at bytes " +
             std::to_string(entry->pos) + " to " + std::to_string(entry->pos + entry->size) + " of a file of " +
             std::to_string(fileSize) + " bytes";
    }
  }
  return "";
}

std::string MediaInput::SampleRateRefusal(int rate) {
  if (rate <= 0) return "unknown sample rate";
  // The tempo filter aborts the process on a rate of a few hertz (its
  // window rounds to nothing), and no sound is recorded outside these.
  if (rate < kLowestSampleRate || rate > kHighestSampleRate) return "a sample rate of " + std::to_string(rate) + " Hz";
  return "";
}

std::string MediaInput::AudioRefusal(const AVCodecParameters* parameters) {
  const std::string rate = SampleRateRefusal(parameters->sample_rate);
  if (!rate.empty()) return rate;
  if (parameters->ch_layout.nb_channels <= 0) return "unknown channel count";
  if (parameters->format < 0 || av_get_sample_fmt_name(static_cast<AVSampleFormat>(parameters->format)) == nullptr) {
    return "unknown sample format";
  }
  return "";
}
