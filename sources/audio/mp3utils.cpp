#include "audio/mp3utils.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "audio/audiotempfolder.h"
#include "audio/decodedframereader.h"
#include "audio/ffmpegerrortext.h"
#include "audio/mediainput.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqfilewritelock.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

namespace fs = boost::filesystem;

constexpr int64_t kBitRate = 768000;
constexpr int kSampleRate = 48000;
// PCM encoders name no frame size; one captured voice block per frame.
constexpr int kPcmFrameSize = 1354;
constexpr float kFadeSeconds = 0.5f;

std::string TwoDecimals(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}


bool TakesFormat(const AVCodec* codec, AVSampleFormat wanted) {
  for (const AVSampleFormat* format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format) {
    if (*format == wanted) return true;
  }
  return false;
}

// `wanted`, or its planar or interleaved twin when the encoder takes only
// that (one channel's samples are the same bytes either way), else the
// encoder's first format: the filter chains end in the encoder's format.
AVSampleFormat EncoderSampleFormat(const AVCodec* codec, AVSampleFormat wanted) {
  if (!codec->sample_fmts || TakesFormat(codec, wanted)) return wanted;
  const AVSampleFormat twin =
      av_sample_fmt_is_planar(wanted) ? av_get_packed_sample_fmt(wanted) : av_get_planar_sample_fmt(wanted);
  return TakesFormat(codec, twin) ? twin : codec->sample_fmts[0];
}

// An opened encoder of 48000 Hz mono 16-bit samples (or the encoder's
// nearest format) at `bitRate` (0: the encoder's own default); null when
// the encoder does not take these settings.
AVCodecContext* OpenMonoEncoder(const AVCodec* codec, bool globalHeader, int64_t bitRate) {
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  if (!encoder) return nullptr;
  if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  encoder->sample_fmt = EncoderSampleFormat(codec, AV_SAMPLE_FMT_S16);
  encoder->bit_rate = bitRate;
  encoder->sample_rate = kSampleRate;
  av_channel_layout_from_mask(&encoder->ch_layout, AV_CH_LAYOUT_MONO);
  encoder->time_base = AVRational{1, kSampleRate};
  if (avcodec_open2(encoder, codec, nullptr) < 0) avcodec_free_context(&encoder);
  return encoder;
}

// An output file is locked from its opening to its closing, so that code
// waiting for it to be written (FileSystem::IsBeingWritten) sees the
// writer. The lock lives in the output's user-data slot.
void LockOutputFile(AVFormatContext* output, const char* path) {
  output->opaque = new NQ::FileWriteLock(path);
}

void UnlockOutputFile(AVFormatContext* output) {
  delete static_cast<NQ::FileWriteLock*>(output->opaque);
  output->opaque = nullptr;
}

// Opens the output's file, locked.
int OpenOutputPath(AVFormatContext* output, const char* path) {
  const int result = avio_open(&output->pb, path, AVIO_FLAG_WRITE);
  if (result >= 0) LockOutputFile(output, path);
  return result;
}

// Closes the output's file and frees the output; false when the bytes the
// file still held could not be written.
bool FreeOutput(AVFormatContext** format) {
  const bool closed = ((*format)->oformat->flags & AVFMT_NOFILE) || avio_closep(&(*format)->pb) >= 0;
  UnlockOutputFile(*format);
  avformat_free_context(*format);
  *format = nullptr;
  return closed;
}

// Winds back a half-made output: closes and removes its file, frees both
// contexts.
void AbandonOutput(AVFormatContext** format, AVCodecContext** encoder, const char* path) {
  if (*format) {
    const bool opened = (*format)->pb != nullptr;
    FreeOutput(format);
    if (opened) NQ::FileSystem::Delete(path, NQ::Location::WorkingDir);
  }
  avcodec_free_context(encoder);
}

// Opens the file of a ready output and writes its header.
bool OpenFileAndWriteHeader(AVFormatContext* output) {
  int result = 0;
  if (!(output->oformat->flags & AVFMT_NOFILE)) result = OpenOutputPath(output, output->url);
  VQASSERT(result == 0, "Cannot open file");
  if (result != 0) return false;
  output->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  result = avformat_write_header(output, nullptr);
  VQASSERT(result == 0, "Error occurred while writing file header");
  return result >= 0;
}


// The read loop: every frame of the input to `use`, until it answers false.
void ReadDecodedFrames(AVFormatContext* input, AVCodecContext* decoder, AVFrame* frame,
                       const std::function<bool(AVFrame*)>& use) {
  DecodedFrameReader reader(input, decoder);
  while (reader.Next(frame)) {
    const bool goOn = use(frame);
    av_frame_unref(frame);
    if (!goOn) return;
  }
}

double InputSeconds(const AVFormatContext* input) {
  const int audio = MP3Utils::GetAudioStreamIndex(input);
  if (audio < 0) return 0.0;
  const AVStream* stream = input->streams[audio];
  return av_q2d(stream->time_base) * static_cast<double>(stream->duration);
}

void FreeGraph(AVFilterGraph** graph) { avfilter_graph_free(graph); }

// Everything one whole-file operation opens, released in every outcome.
struct Job {
  AVFormatContext* inputs[2] = {nullptr, nullptr};
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  AVFormatContext* output = nullptr;
  AVCodecContext* encoder = nullptr;
  AVFilterGraph* graph = nullptr;
  AVFilterContext* sources[2] = {nullptr, nullptr};
  AVFilterContext* sink = nullptr;
  AVFrame* frame = av_frame_alloc();
  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    CloseFiles();
    FreeGraph(&graph);
    av_frame_free(&frame);
  }
  // Writes the output's trailer, which a result needs before it is kept;
  // false when the output could not be written whole.
  bool CloseFiles() {
    for (int i = 0; i < 2; ++i) MP3Utils::CloseInputFile(&inputs[i], &decoders[i]);
    return output == nullptr || MP3Utils::CloseOutputFile(&output, &encoder);
  }
  void SinkTakesEncoderFrames() {
    if (encoder->frame_size > 0) av_buffersink_set_frame_size(sink, static_cast<unsigned>(encoder->frame_size));
  }
};

}  // namespace

bool MP3Utils::OpenInputFile(const char* path, AVFormatContext** format, AVCodecContext** decoder) {
  *format = nullptr;
  *decoder = nullptr;
  MediaInput input;
  const int result = input.Open(path);
  if (result < 0) {
    LOG_ERROR("Could not open file %s: %s\n", path, FFmpegErrorText(result).c_str());
    return false;
  }
  *format = input.Release();
  auto fail = [&](const std::string& message) {
    LOG_ERROR("%s: %s", path, message.c_str());
    avcodec_free_context(decoder);
    MediaInput::CloseContext(format);
    return false;
  };
  const std::string damage = MediaInput::StreamFactsRefusal(*format);
  if (!damage.empty()) return fail(damage);
  const int audio = GetAudioStreamIndex(*format);
  const AVCodec* codec = audio >= 0 ? avcodec_find_decoder((*format)->streams[audio]->codecpar->codec_id) : nullptr;
  if (!codec) return fail("Could not find audio stream");
  AVStream* stream = (*format)->streams[audio];
  // What FFmpeg could not learn of a damaged stream is not guessed at.
  const std::string refusal = MediaInput::AudioRefusal(stream->codecpar);
  if (!refusal.empty()) return fail("Could not decode the sound: " + refusal);
  const int channels = stream->codecpar->ch_layout.nb_channels;
  if (channels > kMostMaskChannels) {
    return fail("Could not decode the sound: " + std::to_string(channels) + " channels, more than a layout names (" +
                std::to_string(kMostMaskChannels) + ")");
  }
  *decoder = avcodec_alloc_context3(codec);
  if (!*decoder) return fail("Could not allocate codec context");
  if (avcodec_parameters_to_context(*decoder, stream->codecpar) < 0) {
    return fail("Can't copy codecpar values to input codec context");
  }
  (*decoder)->pkt_timebase = stream->time_base;
  if (avcodec_open2(*decoder, codec, nullptr) < 0) return fail("Error: Could not open codec");
  const std::string rateRefusal = MediaInput::SampleRateRefusal((*decoder)->sample_rate);
  if (!rateRefusal.empty()) return fail("Could not decode the sound: " + rateRefusal);
  // The read loop and the players count decoded samples in this unit; the
  // buffer sources, described without a time base, use it too.
  (*decoder)->time_base = AVRational{1, (*decoder)->sample_rate};
  // The decoder, the buffer sources and an encoder made like the decoder
  // all take the layout the filter graphs are described with.
  if ((*decoder)->ch_layout.order != AV_CHANNEL_ORDER_NATIVE) {
    const uint64_t mask = LayoutMask((*decoder)->ch_layout);
    av_channel_layout_uninit(&(*decoder)->ch_layout);
    av_channel_layout_from_mask(&(*decoder)->ch_layout, mask);
    av_channel_layout_copy(&stream->codecpar->ch_layout, &(*decoder)->ch_layout);
  }
  av_dump_format(*format, 0, path, 0);
  return true;
}

void MP3Utils::CloseInputFile(AVFormatContext** format, AVCodecContext** decoder) {
  if (*format) MediaInput::CloseContext(format);
  if (*decoder) avcodec_free_context(decoder);
}

bool MP3Utils::OpenOutputFile(const char* path, AVFormatContext** format, AVCodecContext** encoder) {
  *format = nullptr;
  *encoder = nullptr;
  if (avformat_alloc_output_context2(format, nullptr, nullptr, path) < 0 || !*format) {
    LOG_ERROR("Could not create output context");
    *format = nullptr;
    return false;
  }
  auto fail = [&]() {
    AbandonOutput(format, encoder, path);
    return false;
  };
  const AVCodec* audioCodec = avcodec_find_encoder((*format)->oformat->audio_codec);
  VQASSERT(audioCodec != nullptr, "Audio codec not found");
  if (!audioCodec) return fail();
  AVStream* stream = avformat_new_stream(*format, nullptr);
  if (!stream) return fail();
  stream->id = static_cast<int>((*format)->nb_streams) - 1;
  const bool globalHeader = ((*format)->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  // Vorbis and Opus refuse a rate so high: they take their own default.
  *encoder = OpenMonoEncoder(audioCodec, globalHeader, kBitRate);
  if (!*encoder) *encoder = OpenMonoEncoder(audioCodec, globalHeader, 0);
  VQASSERT(*encoder != nullptr, "Could not open audio codec");
  if (!*encoder) return fail();
  int result = avcodec_parameters_from_context(stream->codecpar, *encoder);
  VQASSERT(result == 0, "Could not copy codec parameters");
  if (result < 0) return fail();
  stream->time_base = (*encoder)->time_base;
  if ((*encoder)->frame_size == 0) (*encoder)->frame_size = kPcmFrameSize;
  av_dump_format(*format, 0, path, 1);
  if (!OpenFileAndWriteHeader(*format)) return fail();
  return true;
}

bool MP3Utils::OpenOutputFileLikeInputFile(const char* path, AVFormatContext** format, AVCodecContext** encoder,
                                           AVFormatContext* input, AVCodecContext* decoder) {
  *format = nullptr;
  *encoder = nullptr;
  auto fail = [&](const std::string& message) {
    LOG_ERROR("%s", message.c_str());
    AbandonOutput(format, encoder, path);
    return false;
  };
  if (avformat_alloc_output_context2(format, nullptr, nullptr, path) < 0 || !*format) {
    *format = nullptr;
    return fail("Could not create output context");
  }
  AVStream* stream = avformat_new_stream(*format, nullptr);
  if (!stream) return fail("Failed allocating output stream");
  const AVCodec* codec = avcodec_find_encoder(decoder->codec_id);
  if (!codec) return fail("Necessary encoder not found");
  *encoder = avcodec_alloc_context3(codec);
  if (!*encoder) return fail("Failed to allocate the encoder context");
  // The input's own settings; where the encoder takes another sample
  // format than the decoder gives (Opus decodes to planar floats), its own.
  // A stream that names no bit rate gets the encoder's default.
  (*encoder)->sample_rate = decoder->sample_rate;
  (*encoder)->sample_fmt = EncoderSampleFormat(codec, decoder->sample_fmt);
  av_channel_layout_copy(&(*encoder)->ch_layout, &decoder->ch_layout);
  (*encoder)->time_base = decoder->time_base;
  const int audio = GetAudioStreamIndex(input);
  (*encoder)->bit_rate = audio >= 0 ? input->streams[audio]->codecpar->bit_rate : 0;
  (*encoder)->frame_size = decoder->frame_size;
  if ((*format)->oformat->flags & AVFMT_GLOBALHEADER) (*encoder)->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(*encoder, codec, nullptr) < 0) return fail(std::string("Cannot open ") + codec->name + " encoder");
  if (avcodec_parameters_from_context(stream->codecpar, *encoder) < 0) {
    return fail("Failed to copy encoder parameters to output stream");
  }
  stream->time_base = (*encoder)->time_base;
  av_dump_format(*format, 0, path, 1);
  if (!((*format)->oformat->flags & AVFMT_NOFILE) && OpenOutputPath(*format, path) < 0) {
    return fail(std::string("Could not open output file '") + path + "'");
  }
  if (avformat_write_header(*format, nullptr) < 0) return fail("Error occurred when opening output file");
  return true;
}

bool MP3Utils::CloseOutputFile(AVFormatContext** format, AVCodecContext** encoder) {
  bool written = true;
  if (*encoder && avcodec_is_open(*encoder) && ((*encoder)->codec->capabilities & AV_CODEC_CAP_DELAY) && *format) {
    written = EncodeWriteFrame(*format, *encoder, nullptr, 0);
  }
  if (*format) {
    // The trailer reports a write of the file that failed before it too.
    written = av_write_trailer(*format) >= 0 && written;
    written = FreeOutput(format) && written;
  }
  avcodec_free_context(encoder);
  return written;
}

uint64_t MP3Utils::LayoutMask(const AVChannelLayout& layout) {
  if (layout.order == AV_CHANNEL_ORDER_NATIVE) return layout.u.mask;
  AVChannelLayout fallback;
  av_channel_layout_default(&fallback, layout.nb_channels);
  const bool named = fallback.order == AV_CHANNEL_ORDER_NATIVE;
  const uint64_t mask = named ? fallback.u.mask : 0;
  av_channel_layout_uninit(&fallback);
  if (named) return mask;
  const int channels = std::clamp(layout.nb_channels, 1, kMostMaskChannels);
  return channels == kMostMaskChannels ? ~uint64_t{0} : (uint64_t{1} << channels) - 1;
}

int MP3Utils::GetAudioStreamIndex(const AVFormatContext* format) {
  if (!format) return -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
  }
  return -1;
}

bool MP3Utils::CreateFilterGraph(AVFilterGraph** graph, int inputs, AVFilterContext** sources,
                                 AVCodecContext** decoders, AVFilterContext** sink, const char* chain) {
  *sink = nullptr;
  *graph = avfilter_graph_alloc();
  if (!*graph) {
    LOG_ERROR("Unable to create filter graph.");
    return false;
  }
  std::string description;
  for (int i = 0; i < inputs; ++i) {
    char entry[256];
    std::snprintf(entry, sizeof entry, "sample_rate=%d:sample_fmt=%s:channel_layout=0x%llx[in%d],",
                  decoders[i]->sample_rate, av_get_sample_fmt_name(decoders[i]->sample_fmt),
                  static_cast<unsigned long long>(LayoutMask(decoders[i]->ch_layout)), i);
    description += std::string("abuffer=") + entry;
  }
  for (int i = 0; i < inputs; ++i) description += "[in" + std::to_string(i) + "]";
  description += std::string(chain) + ",abuffersink";
  AVFilterInOut* in = nullptr;
  AVFilterInOut* out = nullptr;
  int result = avfilter_graph_parse2(*graph, description.c_str(), &in, &out);
  avfilter_inout_free(&in);
  avfilter_inout_free(&out);
  if (result < 0) {
    FreeGraph(graph);
    return false;
  }
  result = avfilter_graph_config(*graph, nullptr);
  if (result < 0) {
    LOG_ERROR("Error configuring the filter graph: %s", FFmpegErrorText(result).c_str());
    FreeGraph(graph);
    return false;
  }
  char* dump = avfilter_graph_dump(*graph, nullptr);
  if (dump) Log(0, "%s", dump);
  av_free(dump);
  for (int i = 0; i < inputs; ++i) sources[i] = (*graph)->filters[i];
  for (unsigned i = (*graph)->nb_filters; i-- > 0;) {
    if (std::string((*graph)->filters[i]->filter->name) == "abuffersink") {
      *sink = (*graph)->filters[i];
      break;
    }
  }
  return *sink != nullptr;
}

bool MP3Utils::EncodeWriteFrame(AVFormatContext* output, AVCodecContext* encoder, AVFrame* frame, int streamIndex) {
  int ret = avcodec_send_frame(encoder, frame);
  if (ret == AVERROR_EOF) return true;  // already flushed
  VQASSERT(ret == 0, "Error encoding audio frame");
  if (ret < 0) return false;
  AVPacket* packet = av_packet_alloc();
  bool written = true;
  while (written) {
    ret = avcodec_receive_packet(encoder, packet);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    VQASSERT(ret == 0, "Error receiving audio packet");
    if (ret < 0) {
      written = false;
      break;
    }
    packet->stream_index = streamIndex;
    av_packet_rescale_ts(packet, encoder->time_base, output->streams[streamIndex]->time_base);
    ret = av_interleaved_write_frame(output, packet);
    VQASSERT(ret == 0, "Error writing audio frame");
    written = ret >= 0;
  }
  av_packet_free(&packet);
  return written;
}

bool MP3Utils::FilterEncodeWriteFrame(AVFilterContext* source, AVFilterContext* sink, AVFormatContext* output,
                                      AVCodecContext* encoder, AVFrame* frame, int streamIndex,
                                      int64_t* samplesWritten) {
  if (av_buffersrc_add_frame(source, frame) < 0) {
    if (frame) av_frame_unref(frame);
    LOG_ERROR("Error submitting the frame to the filtergraph:");
    return false;
  }
  AVFrame* filtered = av_frame_alloc();
  bool written = true;
  while (av_buffersink_get_frame(sink, filtered) >= 0) {
    written = EncodeWriteFrame(output, encoder, filtered, streamIndex);
    if (written && samplesWritten) *samplesWritten += filtered->nb_samples;
    av_frame_unref(filtered);
    if (!written) {
      LOG_ERROR("Error writing frame to output file");
      break;
    }
  }
  av_frame_free(&filtered);
  return written;
}

std::string MP3Utils::TrimChain(float start, float end) {
  return "atrim=start=" + TwoDecimals(start) + ":end=" + TwoDecimals(end) + ",afade=t=out:st=" +
         TwoDecimals(end - kFadeSeconds) + ":d=" + TwoDecimals(kFadeSeconds);
}

std::string MP3Utils::MonoTrimChain(float start, float end) {
  return "aformat=channel_layouts=mono," + TrimChain(start, end);
}

// The delay takes planar samples only: the encoder's format is made again
// after it.
std::string MP3Utils::DelayChain(int64_t samples, const std::string& encoderFormatArgs) {
  return "adelay=delays=" + std::to_string(samples) + "S:all=1,aformat=" + encoderFormatArgs;
}

// The weights are quoted the way the filter-graph parser quotes (single
// quotes): it takes double quotes as part of the value, which the mixer
// then reads as a weight of 0 for the first input.
std::string MP3Utils::MixChain(float firstWeight, float secondWeight) {
  return "amix=inputs=2:duration=first:weights='" + TwoDecimals(firstWeight) + " " + TwoDecimals(secondWeight) + "'";
}

std::string MP3Utils::EncoderFormatArgs(const AVCodecContext* encoder) {
  char text[256];
  std::snprintf(text, sizeof text, "sample_rates=%d:sample_fmts=%s:channel_layouts=0x%llx", encoder->sample_rate,
                av_get_sample_fmt_name(encoder->sample_fmt),
                static_cast<unsigned long long>(LayoutMask(encoder->ch_layout)));
  return text;
}

namespace {

// The delay of `delayMs` as samples at the encoder's rate; none for a delay
// that is no length of time (logged).
std::optional<int64_t> DelaySamples(const std::string& input, float delayMs, const AVCodecContext* encoder) {
  if (!std::isfinite(delayMs) || delayMs < 0.0f) {
    LOG_ERROR("%s: a delay of %g ms is no length of time", input.c_str(), static_cast<double>(delayMs));
    return std::nullopt;
  }
  return std::llround(static_cast<double>(delayMs) * encoder->sample_rate / 1000.0);
}

// A result is written beside where it goes (so that the rename cannot cross
// file systems), under a name that keeps its extension (the container
// follows it), and renamed there only once whole: a call that fails leaves
// what was at that name, and an output named as an input is read whole
// before it is replaced. The scratch file goes unless the result is kept.
class ScratchOutput {
 public:
  explicit ScratchOutput(const fs::path& destination)
      : m_destination(destination),
        m_scratch(destination.parent_path() /
                  AudioTempFolder::UniqueTempName(".temp", "-" + destination.filename().string())) {}
  ~ScratchOutput() {
    if (!m_kept) NQ::FileSystem::Delete(m_scratch, NQ::Location::WorkingDir);
  }
  ScratchOutput(const ScratchOutput&) = delete;
  ScratchOutput& operator=(const ScratchOutput&) = delete;

  const fs::path& Path() const { return m_scratch; }
  // Moves the written file to its destination once it was closed whole;
  // false (logged) when it was not or cannot be moved.
  bool Keep(bool closedWhole) {
    if (!closedWhole) {
      LOG_ERROR("The result %s could not be written whole", m_destination.string().c_str());
      return false;
    }
    m_kept = NQ::FileSystem::Rename(m_scratch, m_destination, NQ::Location::WorkingDir);
    if (!m_kept) {
      LOG_ERROR("The result %s could not replace %s", m_scratch.string().c_str(), m_destination.string().c_str());
    }
    return m_kept;
  }

 private:
  fs::path m_destination;
  fs::path m_scratch;
  bool m_kept = false;
};

// FilterAudio, with `delayMs` of silence put before what the chain gives.
// The silence is counted in the samples written, so that a chain that lets
// no sound through fails with or without it.
bool FilterAndDelay(const std::string& input, const std::string& chain, float delayMs, const std::string& output) {
  const bool inPlace = output.empty();
  // Before the job, whose end closes the file this deletes.
  ScratchOutput result(inPlace ? fs::path(input) : fs::path(output));
  Job job;
  if (!MP3Utils::OpenInputFile(input.c_str(), &job.inputs[0], &job.decoders[0])) return false;
  const char* target = result.Path().c_str();
  const bool opened = inPlace ? MP3Utils::OpenOutputFileLikeInputFile(target, &job.output, &job.encoder,
                                                                      job.inputs[0], job.decoders[0])
                              : MP3Utils::OpenOutputFile(target, &job.output, &job.encoder);
  if (!opened) return false;
  const std::optional<int64_t> silence = delayMs == 0.0f ? 0 : DelaySamples(input, delayMs, job.encoder);
  if (!silence) return false;
  const std::string format = MP3Utils::EncoderFormatArgs(job.encoder);
  // The result's time starts at zero and follows its samples: a trim keeps
  // its span's times otherwise, and a container that stores times (M4A,
  // Ogg, Opus) would start the sound that late and last to the span's end.
  const std::string fullChain = chain + ",aformat=" + format + ",asetpts=N/SR/TB" +
                                (*silence > 0 ? "," + MP3Utils::DelayChain(*silence, format) : "");
  if (!MP3Utils::CreateFilterGraph(&job.graph, 1, job.sources, job.decoders, &job.sink, fullChain.c_str())) {
    return false;
  }
  job.SinkTakesEncoderFrames();
  // A frame the graph refuses (a damaged frame header naming other
  // channels) is passed over, as one the decoder cannot give is.
  size_t decoded = 0;
  size_t filtered = 0;
  int64_t written = 0;
  ReadDecodedFrames(job.inputs[0], job.decoders[0], job.frame, [&](AVFrame* frame) {
    ++decoded;
    filtered +=
        MP3Utils::FilterEncodeWriteFrame(job.sources[0], job.sink, job.output, job.encoder, frame, 0, &written);
    return true;
  });
  // A file whose header promises sound that is not there (one cut just
  // after it), or other channels than all of its frames hold, would give an
  // empty result that says it is done.
  if (decoded == 0) {
    LOG_ERROR("%s holds no sound to filter", input.c_str());
    return false;
  }
  if (filtered == 0) {
    LOG_ERROR("%s: none of its sound could be filtered", input.c_str());
    return false;
  }
  if (!MP3Utils::FilterEncodeWriteFrame(job.sources[0], job.sink, job.output, job.encoder, nullptr, 0, &written)) {
    return false;
  }
  // A span outside the sound's times (or times that lie about where the
  // sound is) lets no sample through: an empty file, or one of only the
  // delay's silence, is no result.
  if (written <= *silence) {
    LOG_ERROR("%s: the span asked for holds none of its sound", input.c_str());
    return false;
  }
  return result.Keep(job.CloseFiles());
}

// Mixes the job's two inputs into its output, fed in step by time: the
// mixer holds back what one input gives until the other has caught up.
// False (logged) when a frame of the second cannot be mixed or none of the
// first is.
bool MixInStep(Job& job, const std::string& first) {
  DecodedFrameReader firstReader(job.inputs[0], job.decoders[0]);
  DecodedFrameReader secondReader(job.inputs[1], job.decoders[1]);
  AVFrame* pending[2] = {job.frame, av_frame_alloc()};
  bool has[2] = {firstReader.Next(pending[0]), secondReader.Next(pending[1])};
  bool fed = true;
  size_t firstMixed = 0;
  while (fed && (has[0] || has[1])) {
    const bool takeFirst =
        has[0] && (!has[1] || firstReader.Seconds(pending[0]) <= secondReader.Seconds(pending[1]));
    const int input = takeFirst ? 0 : 1;
    const bool written =
        MP3Utils::FilterEncodeWriteFrame(job.sources[input], job.sink, job.output, job.encoder, pending[input], 0);
    av_frame_unref(pending[input]);
    if (input == 0) firstMixed += written;
    if (input == 1 && !written) {
      LOG_ERROR("Error: Failed to receive frame from decoder");
      fed = false;
    }
    has[input] = input == 0 ? firstReader.Next(pending[0]) : secondReader.Next(pending[1]);
  }
  av_frame_free(&pending[1]);
  if (!fed) return false;
  // The result lasts as long as the first: without its sound it is empty.
  if (firstMixed == 0) {
    LOG_ERROR("%s: none of its sound could be mixed", first.c_str());
    return false;
  }
  const bool secondFirst = InputSeconds(job.inputs[1]) < InputSeconds(job.inputs[0]);
  const int order[2] = {secondFirst ? 1 : 0, secondFirst ? 0 : 1};
  for (int input : order) {
    if (!MP3Utils::FilterEncodeWriteFrame(job.sources[input], job.sink, job.output, job.encoder, nullptr, 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool MP3Utils::FilterAudio(const std::string& input, const char* chain, const std::string& output) {
  return FilterAndDelay(input, chain, 0.0f, output);
}

bool MP3Utils::TrimAudioFile(const std::string& path, float start, float end, const std::string& output) {
  return FilterAudio(path, TrimChain(start, end).c_str(), output);
}

bool MP3Utils::TrimAndDelayAudioFile(const std::string& path, float start, float end, float delay,
                                     const std::string& output) {
  return FilterAndDelay(path, MonoTrimChain(start, end), delay, output);
}

bool MP3Utils::CombineAudioFiles(const std::string& first, const std::string& second, const std::string& output,
                                 float firstWeight, float secondWeight) {
  ScratchOutput result{fs::path(output)};
  Job job;
  if (!OpenInputFile(first.c_str(), &job.inputs[0], &job.decoders[0])) {
    LOG_ERROR("Failed to open audio file");
    return false;
  }
  if (!OpenInputFile(second.c_str(), &job.inputs[1], &job.decoders[1])) {
    LOG_ERROR("Failed to open original audio file");
    return false;
  }
  if (!OpenOutputFile(result.Path().c_str(), &job.output, &job.encoder)) {
    LOG_ERROR("Failed to open output file");
    return false;
  }
  const std::string chain = MixChain(firstWeight, secondWeight) + ",aformat=" + EncoderFormatArgs(job.encoder);
  if (!CreateFilterGraph(&job.graph, 2, job.sources, job.decoders, &job.sink, chain.c_str())) {
    LOG_ERROR("Failed to open create graph");
    return false;
  }
  job.SinkTakesEncoderFrames();
  if (!MixInStep(job, first)) return false;
  return result.Keep(job.CloseFiles());
}

NQ::FileHandle MP3Utils::ConvertMemoryFileToMP3(NQ::FileHandle file) {
  const fs::path folder = AudioTempFolder::Get();
  if (folder.empty() || !file.Valid()) return file;
  const fs::path audioPath = folder / AudioTempFolder::UniqueTempName("temp", ".audio");
  const fs::path mp3Path = folder / AudioTempFolder::UniqueTempName("temp", ".mp3");
  struct Cleanup {
    fs::path a, b;
    ~Cleanup() {
      NQ::FileSystem::Delete(a, NQ::Location::WorkingDir);
      NQ::FileSystem::Delete(b, NQ::Location::WorkingDir);
    }
  } cleanup{audioPath, mp3Path};
  {
    std::vector<char> bytes(file.GetSize());
    file.Seek(0);
    if (!bytes.empty() && !file.Read(bytes.data(), bytes.size())) return file;
    NQ::FileHandle copy = NQ::FileSystem::OpenFile(audioPath, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
    if (!copy.Valid() || (!bytes.empty() && !copy.Write(bytes.data(), bytes.size()))) return file;
  }
  AVFormatContext* input = nullptr;
  AVCodecContext* decoder = nullptr;
  if (!OpenInputFile(audioPath.c_str(), &input, &decoder)) return file;
  const bool isMP3 = decoder->codec_id == AV_CODEC_ID_MP3;
  CloseInputFile(&input, &decoder);
  if (isMP3 || !FilterAudio(audioPath.string(), "anull", mp3Path.string())) return file;
  NQ::FileHandle encoded = NQ::FileSystem::OpenFile(mp3Path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!encoded.Valid()) return file;
  const size_t size = encoded.GetSize();
  NQ::FileHandle result(new NQ::MemoryFileAppenable(size));
  if (size > 0 && !encoded.Read(result.GetPointer(), size)) return file;
  result.Seek(0);
  return result;
}

std::pair<float, std::vector<uint16_t>> MP3Utils::GetAudioMagnitudes(const std::string& path, int samplesPerValue) {
  const std::pair<float, std::vector<uint16_t>> failed{0.0f, {}};
  if (samplesPerValue < 1) return failed;
  Job job;
  if (!OpenInputFile(path.c_str(), &job.inputs[0], &job.decoders[0])) return failed;
  if (!CreateFilterGraph(&job.graph, 1, job.sources, job.decoders, &job.sink,
                         "aformat=sample_rates=12000:sample_fmts=s16:channel_layouts=0x4")) {
    LOG_ERROR("%s: its sound cannot be filtered for a waveform", path.c_str());
    return failed;
  }
  std::pair<float, std::vector<uint16_t>> result{0.0f, {}};
  const AVRational sinkBase = av_buffersink_get_time_base(job.sink);
  AVFrame* filtered = av_frame_alloc();
  int64_t sum = 0;
  int count = 0;
  const auto takeFiltered = [&]() {
    while (filtered != nullptr && av_buffersink_get_frame(job.sink, filtered) >= 0) {
      const auto* samples = reinterpret_cast<const int16_t*>(filtered->data[0]);
      for (int i = 0; i < filtered->nb_samples; ++i) {
        sum += std::abs(static_cast<int32_t>(samples[i]));
        if (++count == samplesPerValue) {
          result.second.push_back(static_cast<uint16_t>(sum / samplesPerValue));
          sum = 0;
          count = 0;
        }
      }
      result.first = static_cast<float>(static_cast<double>(filtered->pts + filtered->nb_samples) * av_q2d(sinkBase));
      av_frame_unref(filtered);
    }
  };
  // A frame the graph refuses is passed over, as the other operations pass
  // it over; the rest of the sound is still drawn.
  size_t decoded = 0;
  size_t refused = 0;
  ReadDecodedFrames(job.inputs[0], job.decoders[0], job.frame, [&](AVFrame* frame) {
    ++decoded;
    if (av_buffersrc_add_frame(job.sources[0], frame) < 0) {
      ++refused;
      return true;
    }
    takeFiltered();
    return true;
  });
  // The resampler holds its last samples back until the input has ended.
  if (av_buffersrc_add_frame(job.sources[0], nullptr) >= 0) takeFiltered();
  av_frame_free(&filtered);
  if (refused > 0) LOG_WARNING("%s: passed over %zu sound frame(s) the filter graph refused", path.c_str(), refused);
  if (decoded == 0) LOG_ERROR("%s holds no sound to draw", path.c_str());
  if (decoded > 0 && result.first <= 0.0f) LOG_ERROR("%s: none of its sound could be filtered", path.c_str());
  return result.first > 0.0f ? result : failed;
}
