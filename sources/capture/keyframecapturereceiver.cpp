#include "capture/keyframecapturereceiver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

#include <boost/filesystem/path.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "avatarmanager/avatarmanager.h"
#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "sharedprojects.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace {

constexpr float kNoVideoEnd = 2147483648.0f;
// Bytes of the carry-over buffer per sample of an encoder frame.
constexpr int32_t kCarryOverBytesPerFrameSample = 2708;
constexpr int kVideoGroupOfPictures = 10;
constexpr int kVideoFileNameLimit = 1023;
// The video is written under its name with this added, and takes its name
// once finished whole.
constexpr const char* kWritingSuffix = ".part";
// The settings slider offers 1 to 100 Mbps; a rate stored by hand beyond
// what any H.264 or HEVC level carries is held to this.
constexpr float kMaxBitRateMbps = 1000.0f;
// The muxer waits for every stream's packets to interleave them; once a
// stream stops (a narration whose sound ends early, a capture without
// sound) it writes the others after this much of them is held, so the
// memory held stays at this much video however long the capture runs.
// The audio system pushes its blocks within a frame or two of the video,
// so the streams still interleave while both run.
constexpr int64_t kInterleaveDeltaMicroseconds = 1000000;

bool CaptureHasPendingMeshes(const VoxelProject* project) {
  if (project == nullptr) return false;
  const std::shared_ptr<MeshSet> meshes = project->GetMeshSetPtr();
  return meshes != nullptr && !meshes->GetPendingMeshNames().empty();
}

// The stats of the volume's last update show blocks in its textures and
// none missing or on their way. A volume just opened has had no update
// yet: nothing is missing, nothing is shown.
bool HasStreamedIn(VoxelProject* project) {
  return project == nullptr || (project->HasStreamedView() && project->GetOctree()->GetStats().residentBlocks > 0);
}

// Bits a second of the setting "captureBitRateMbps"; 0 (the encoder's
// own choice) for a rate that is not a positive number. Converting a
// float past int64's range is undefined.
int64_t VideoBitRate(float megabits) {
  if (!(megabits > 0.0f)) return 0;
  return static_cast<int64_t>(std::min(megabits, kMaxBitRateMbps) * 1000000.0f);
}

// x265 codes no picture with a side under 16 pixels.
constexpr int kMinHevcSide = 16;

// A 4:2:0 picture has one colour sample for each 2 x 2 pixels, so both
// encoders take even sides only: an odd side gets one pixel more (the
// largest int stays, to be refused).
int32_t EvenVideoSide(int32_t side) {
  return side % 2 == 0 || side == std::numeric_limits<int32_t>::max() ? side : side + 1;
}

// The raster owns the bytes a source frame wraps: releasing the wrapper
// leaves them alone.
void KeepRasterBytes(void* /*opaque*/, uint8_t* /*data*/) {}

// Why `folder` could not be made; empty when it is there.
std::string MakeVideoFolder(const boost::filesystem::path& folder) {
  if (NQ::FileSystem::MkDir(folder) || NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir)) return {};
  const std::string cause = NQ::FileSystem::IsFile(folder, NQ::Location::WorkingDir)
                                ? std::string("a file stands there")
                                : NQ::Storage::LastFailureText();
  return "the folder " + folder.string() + " could not be made: " + cause;
}

// The file system makes one folder at a time: the missing ancestors first.
// Why the first that could not be made was not; empty when all are there.
std::string MakeVideoFolderWithParents(const boost::filesystem::path& folder) {
  if (folder.empty() || NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir)) return {};
  const std::string parent = MakeVideoFolderWithParents(folder.parent_path());
  return parent.empty() ? MakeVideoFolder(folder) : parent;
}

}  // namespace

// What FFmpeg holds for one video; each pointer is null until its set-up
// step made it.
struct KeyFrameCaptureReceiver::Encoding {
  AVFormatContext* format = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVCodecContext* videoEncoder = nullptr;
  AVCodecContext* audioEncoder = nullptr;
  // The converted picture, in a reference-counted buffer with the rows
  // aligned for the converter's and the encoder's vector code.
  AVFrame* videoFrame = nullptr;
  // The pushed raster as the converter takes it; its bytes are wrapped,
  // not copied, for the length of one conversion.
  AVFrame* sourceFrame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* colourConverter = nullptr;
  SwrContext* audioConverter = nullptr;
  bool hevc = false;
  bool fileOpen = false;
  int64_t lastAudioDts = AV_NOPTS_VALUE;
  // Video packets handed to the muxer: none means the file has no picture.
  int64_t videoPackets = 0;
  // The file's size once its header was written, and the bytes of all
  // packets handed to the muxer since.
  int64_t headerBytes = 0;
  int64_t packetBytes = 0;

  ~Encoding() {
    swr_free(&audioConverter);
    sws_freeContext(colourConverter);
    av_packet_free(&packet);
    av_frame_free(&audioFrame);
    av_frame_free(&sourceFrame);
    av_frame_free(&videoFrame);
    avcodec_free_context(&audioEncoder);
    avcodec_free_context(&videoEncoder);
    if (format != nullptr && fileOpen) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

KeyFrameCaptureReceiver::KeyFrameCaptureReceiver(const std::string& path, glm::ivec2 size, int32_t sampleRate,
                                                 int32_t endTimeMs, Core* core)
    : m_encoding(std::make_unique<Encoding>()),
      m_core(core),
      m_file((path + ".mp4").substr(0, kVideoFileNameLimit)),
      m_size(EvenVideoSide(size.x), EvenVideoSide(size.y)),
      m_sampleRate(sampleRate),
      m_endTime(static_cast<float>(endTimeMs) * 0.001f) {
  MakeVideoFolders(path);
  m_failed = !SetUp(m_file, sampleRate);
}

// Let go before its video was finished (the engine closing during a
// capture): the file is kept as FinishFile keeps it, and why it is not is
// logged, since no caller hears it.
KeyFrameCaptureReceiver::~KeyFrameCaptureReceiver() {
  if (m_finished) return;
  const std::string problem = FinishFile();
  if (!problem.empty()) LOG_ERROR("%s", problem.c_str());
}

bool KeyFrameCaptureReceiver::UsesHevc(const std::string& videoCaptureMode) {
  return videoCaptureMode.compare(0, 6, "Stereo") == 0 || videoCaptureMode == "Mono 360";
}

void KeyFrameCaptureReceiver::MakeVideoFolders(const std::string& path) {
  try {
    const boost::filesystem::path root = NQ::FileSystem::GetAbsolutePath("", NQ::Location::UserVideos);
    m_folderProblem = MakeVideoFolderWithParents(root);
    const std::string folder = boost::filesystem::path(path).parent_path().filename().string();
    if (!m_folderProblem.empty() || folder.empty() || folder == "Velquor" ||
        NQ::FileSystem::IsDirectory(folder, NQ::Location::UserVideos)) {
      return;
    }
    m_folderProblem = MakeVideoFolder(NQ::FileSystem::GetAbsolutePath(folder, NQ::Location::UserVideos));
  } catch (const std::exception& error) {
    m_folderProblem = std::string("the video folders could not be made: ") + error.what();
  }
  if (!m_folderProblem.empty()) LOG_ERROR("%s", m_folderProblem.c_str());
}

// Each step reports its failure and stops the set-up: what it did not
// make stays null and is never used.
bool KeyFrameCaptureReceiver::SetUp(const std::string& file, int32_t sampleRate) {
  Encoding& e = *m_encoding;
  e.hevc = UsesHevc(ConfigManager::GetStringVariable("videoCaptureMode"));
  if (!IsEncodableSize()) return false;
  m_setUpStep = "choosing the MP4 format";
  const AVOutputFormat* outFormat = av_guess_format(nullptr, file.c_str(), nullptr);
  VQASSERT(outFormat != nullptr, "Could not find suitable output format");
  if (outFormat == nullptr) return false;
  m_setUpStep = "making its streams";
  avformat_alloc_output_context2(&e.format, outFormat, nullptr, file.c_str());
  VQASSERT(e.format != nullptr, "Memory error");
  if (e.format == nullptr) return false;
  e.videoStream = avformat_new_stream(e.format, nullptr);
  VQASSERT(e.videoStream != nullptr, "Could not alloc video stream");
  if (e.videoStream == nullptr) return false;
  e.videoStream->id = static_cast<int>(e.format->nb_streams) - 1;
  e.audioStream = avformat_new_stream(e.format, nullptr);
  VQASSERT(e.audioStream != nullptr, "Could not alloc audio stream");
  if (e.audioStream == nullptr) return false;
  e.audioStream->id = static_cast<int>(e.format->nb_streams) - 1;
  return OpenVideoEncoder() && OpenAudioEncoder(sampleRate) && OpenFileAndConverters(file, sampleRate);
}

// A size the encoders refuse is the caller's choice, not a fault of the
// engine: it is said as the video's problem, without an assertion.
bool KeyFrameCaptureReceiver::IsEncodableSize() {
  m_setUpStep = "checking the video size";
  const int smallest = m_encoding->hevc ? kMinHevcSide : 1;
  const bool fits = m_size.x >= smallest && m_size.y >= smallest &&
                    av_image_check_size(static_cast<unsigned>(m_size.x), static_cast<unsigned>(m_size.y), 0,
                                        nullptr) >= 0;
  if (fits) return true;
  m_writeError = "the encoder takes no picture of " + std::to_string(m_size.x) + "x" + std::to_string(m_size.y) +
                 " pixels";
  LOG_ERROR("%s: %s", m_file.c_str(), m_writeError.c_str());
  return false;
}

bool KeyFrameCaptureReceiver::OpenVideoEncoder() {
  Encoding& e = *m_encoding;
  m_setUpStep = "opening the video encoder";
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(e.hevc ? "libx265" : "libx264");
  VQASSERT(videoCodec != nullptr, "Video codec not found");
  if (videoCodec == nullptr) return false;
  e.videoEncoder = avcodec_alloc_context3(videoCodec);
  if (e.videoEncoder == nullptr) return false;
  AVCodecContext* c = e.videoEncoder;
  const int frameRate = std::max(1, ConfigManager::GetIntVariable("captureFrameRate"));
  c->bit_rate = VideoBitRate(ConfigManager::GetFloatVariable("captureBitRateMbps"));
  c->width = m_size.x;
  c->height = m_size.y;
  c->time_base = AVRational{1, frameRate};
  c->framerate = AVRational{frameRate, 1};
  e.videoStream->time_base = c->time_base;
  // Threads as the encoder's library chooses (the context's default is one).
  c->thread_count = 0;
  c->gop_size = kVideoGroupOfPictures;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // x265 refuses a B-frame under "zerolatency" (no lookahead).
  c->max_b_frames = e.hevc ? 0 : 1;
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "fast", 0);
  av_dict_set(&options, "tune", "zerolatency", 0);
  av_dict_set(&options, "qp", "18", 0);
  // x265 takes the bit rate over the qp option: the same qp through its own
  // parameters holds it to constant quantisation, as x264 is held.
  if (e.hevc) av_dict_set(&options, "x265-params", "qp=18", 0);
  int result = avcodec_open2(c, videoCodec, &options);
  av_dict_free(&options);
  VQASSERT(result == 0, "Could not open video codec");
  if (result != 0) return false;
  result = avcodec_parameters_from_context(e.videoStream->codecpar, c);
  return result >= 0;
}

bool KeyFrameCaptureReceiver::OpenAudioEncoder(int32_t sampleRate) {
  Encoding& e = *m_encoding;
  m_setUpStep = "opening the audio encoder";
  const AVCodec* audioCodec = avcodec_find_encoder_by_name("aac");
  VQASSERT(audioCodec != nullptr, "Audio codec not found");
  if (audioCodec == nullptr) return false;
  e.audioEncoder = avcodec_alloc_context3(audioCodec);
  if (e.audioEncoder == nullptr) return false;
  AVCodecContext* c = e.audioEncoder;
  // One planar channel holds the same bytes as packed float.
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = static_cast<int64_t>(sampleRate) * 16;
  c->sample_rate = sampleRate;
  av_channel_layout_default(&c->ch_layout, 1);
  c->time_base = AVRational{1, sampleRate};
  e.audioStream->time_base = c->time_base;
  c->profile = FF_PROFILE_AAC_LOW;
  c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int result = avcodec_open2(c, audioCodec, nullptr);
  VQASSERT(result == 0, "Could not open audio codec");
  if (result != 0) return false;
  result = avcodec_parameters_from_context(e.audioStream->codecpar, c);
  return result >= 0;
}

bool KeyFrameCaptureReceiver::OpenFileAndConverters(const std::string& file, int32_t sampleRate) {
  Encoding& e = *m_encoding;
  av_dump_format(e.format, 0, "", 1);
  m_setUpStep = "opening the file for writing";
  // The finished video takes its name by a rename, which a folder standing
  // there would refuse only once the whole video was filmed.
  const int result = NQ::Storage::Current().IsFolder(m_file)
                         ? AVERROR(EISDIR)
                         : avio_open(&e.format->pb, WritingPath().c_str(), AVIO_FLAG_WRITE);
  VQASSERT(result == 0, "Cannot open file");
  if (result != 0) {
    // The folder that could not be made is why, not the missing folder.
    if (!m_folderProblem.empty()) m_writeError = m_folderProblem;
    KeepWriteError(result);
    return false;
  }
  e.fileOpen = true;
  m_fileCreated = true;
  m_setUpStep = "writing the file's header";
  e.format->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  e.format->max_interleave_delta = kInterleaveDeltaMicroseconds;
  // A muxer whose header was refused has no tracks to write packets to.
  if (const int header = avformat_write_header(e.format, nullptr); header < 0) {
    LOG_ERROR("The video header of %s was refused: no video is written", file.c_str());
    KeepWriteError(header);
    return false;
  }
  e.headerBytes = avio_tell(e.format->pb);
  m_setUpStep = "preparing the picture and sound converters";

  e.videoFrame = av_frame_alloc();
  e.sourceFrame = av_frame_alloc();
  e.packet = av_packet_alloc();
  if (e.videoFrame == nullptr || e.sourceFrame == nullptr || e.packet == nullptr) return false;
  e.videoFrame->format = AV_PIX_FMT_YUV420P;
  e.videoFrame->width = m_size.x;
  e.videoFrame->height = m_size.y;
  if (av_frame_get_buffer(e.videoFrame, 0) < 0) return false;
  e.sourceFrame->format = AV_PIX_FMT_RGB24;
  e.sourceFrame->width = m_size.x;
  e.sourceFrame->height = m_size.y;
  if (!OpenColourConverter()) return false;

  // The resampler's set-up takes its layouts as non-const.
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&e.audioConverter, &mono, e.audioEncoder->sample_fmt, e.audioEncoder->sample_rate, &mono,
                          AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr) < 0 ||
      swr_init(e.audioConverter) < 0) {
    return false;
  }
  m_carryOver.resize(static_cast<size_t>(e.audioEncoder->frame_size) * kCarryOverBytesPerFrameSample);

  e.audioFrame = av_frame_alloc();
  VQASSERT(e.audioFrame, "Could not allocate audio frame");
  if (e.audioFrame == nullptr) return false;
  e.audioFrame->sample_rate = e.audioEncoder->sample_rate;
  e.audioFrame->format = e.audioEncoder->sample_fmt;
  e.audioFrame->nb_samples = e.audioEncoder->frame_size;
  av_channel_layout_copy(&e.audioFrame->ch_layout, &mono);
  return av_frame_get_buffer(e.audioFrame, 0) >= 0;
}

// Slices on a thread per core, as the command line's scale filter
// converts. x264 under "zerolatency" encodes a frame in slices inside the
// send, so its threads wait while the next frame converts: a 2160 x 1080
// frame took 11 ms on one thread, 3.4 ms in slices on six cores.
bool KeyFrameCaptureReceiver::OpenColourConverter() {
  Encoding& e = *m_encoding;
  e.colourConverter = sws_alloc_context();
  if (e.colourConverter == nullptr) return false;
  SwsContext* c = e.colourConverter;
  av_opt_set_int(c, "srcw", m_size.x, 0);
  av_opt_set_int(c, "srch", m_size.y, 0);
  av_opt_set_int(c, "src_format", AV_PIX_FMT_RGB24, 0);
  av_opt_set_int(c, "dstw", m_size.x, 0);
  av_opt_set_int(c, "dsth", m_size.y, 0);
  av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(c, "sws_flags", SWS_BICUBLIN, 0);
  av_opt_set_int(c, "threads", 0, 0);
  return sws_init_context(c, nullptr, nullptr) >= 0;
}

void KeyFrameCaptureReceiver::PushFrame(Raster frame) {
  if (m_failed || m_finished || !m_writeError.empty()) return;
  if (!frame.Valid()) {
    ++m_framesSkipped;
    return;
  }
  if (frame.GetDataType() != Raster::RGB8 || frame.GetSize() != glm::ivec3(m_size.x, m_size.y, 1)) {
    if (!m_frameRefusalLogged) {
      LOG_ERROR("A video frame of %dx%d does not fit the %dx%d RGB video: it is skipped", frame.GetSize().x,
                frame.GetSize().y, m_size.x, m_size.y);
    }
    m_frameRefusalLogged = true;
    ++m_framesSkipped;
    ++m_framesRefused;
    return;
  }
  Encoding& e = *m_encoding;
  // A conversion or encoder error loses the frame and nothing else.
  if (ConvertFrame(frame)) {
    e.videoFrame->pts = m_framesWritten;
    if (avcodec_send_frame(e.videoEncoder, e.videoFrame) == 0) WriteVideoPackets();
  }
  ++m_framesWritten;
}

// The whole frame at once: the converter's threads take its slices only
// from the frame interface (sws_scale runs on one).
bool KeyFrameCaptureReceiver::ConvertFrame(Raster& frame) {
  Encoding& e = *m_encoding;
  // The encoders copy the picture they are sent and drop their reference
  // before the send returns: the buffer is ours again. Were it still held,
  // the picture would get a buffer of its own.
  if (av_frame_make_writable(e.videoFrame) < 0) return false;
  AVFrame* source = e.sourceFrame;
  source->buf[0] = av_buffer_create(frame.GetData(), frame.GetLength(), KeepRasterBytes, nullptr,
                                    AV_BUFFER_FLAG_READONLY);
  if (source->buf[0] == nullptr) return false;
  // Bottom row first: read from the last row upwards, so the video is
  // upright.
  source->data[0] = frame.GetScanLinePtr(m_size.y - 1);
  source->linesize[0] = -static_cast<int>(frame.GetScanLineSizeAligned());
  const int result = sws_scale_frame(e.colourConverter, e.videoFrame, source);
  av_buffer_unref(&source->buf[0]);
  return result >= 0;
}

void KeyFrameCaptureReceiver::WriteVideoPackets() {
  Encoding& e = *m_encoding;
  while (avcodec_receive_packet(e.videoEncoder, e.packet) == 0) {
    // Each frame lasts one frame: a last frame without a duration would
    // fall outside the file's edit list and be dropped by players.
    if (e.packet->duration == 0) e.packet->duration = 1;
    av_packet_rescale_ts(e.packet, e.videoEncoder->time_base, e.videoStream->time_base);
    e.packet->stream_index = e.videoStream->index;
    e.packetBytes += e.packet->size;
    ++e.videoPackets;
    WritePacket();
  }
}

// The muxer takes the packet's data (the packet is left empty).
void KeyFrameCaptureReceiver::WritePacket() {
  KeepWriteError(av_interleaved_write_frame(m_encoding->format, m_encoding->packet));
}

// A write the file refuses (a full disk, a file too large) ends the video:
// what follows could not reach the file either.
void KeyFrameCaptureReceiver::KeepWriteError(int result) {
  if (result >= 0 || !m_writeError.empty()) return;
  char cause[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, cause, sizeof cause);
  m_writeError = cause;
  LOG_ERROR("Could not write %s: %s", m_file.c_str(), cause);
}

// A block and the carried bytes are taken in pieces no larger than the
// carry-over buffer's free room, so nothing is copied past its end.
void KeyFrameCaptureReceiver::PushAudioBuffer(const uint8_t* bytes, int32_t count) {
  if (m_failed || m_finished || !m_writeError.empty() || bytes == nullptr || count <= 0) return;
  const int32_t capacity = static_cast<int32_t>(m_carryOver.size());
  while (count > 0) {
    if (m_carryOverCount == 0) {
      const int32_t used = EncodeAudioFrames(bytes, count);
      m_carryOverCount = count - used;
      std::memcpy(m_carryOver.data(), bytes + used, static_cast<size_t>(m_carryOverCount));
      return;
    }
    const int32_t taken = std::min(count, capacity - m_carryOverCount);
    std::memcpy(m_carryOver.data() + m_carryOverCount, bytes, static_cast<size_t>(taken));
    const int32_t total = m_carryOverCount + taken;
    const int32_t used = EncodeAudioFrames(m_carryOver.data(), total);
    m_carryOverCount = total - used;
    std::memmove(m_carryOver.data(), m_carryOver.data() + used, static_cast<size_t>(m_carryOverCount));
    bytes += taken;
    count -= taken;
  }
}

int32_t KeyFrameCaptureReceiver::EncodeAudioFrames(const uint8_t* bytes, int32_t count) {
  const int32_t frameBytes = 2 * m_encoding->audioEncoder->frame_size;
  int32_t offset = 0;
  for (; count - offset >= frameBytes; offset += frameBytes) EncodeAudioFrame(bytes + offset, frameBytes);
  return offset;
}

void KeyFrameCaptureReceiver::EncodeAudioFrame(const uint8_t* bytes, int32_t frameBytes) {
  Encoding& e = *m_encoding;
  AVFrame* input = av_frame_alloc();
  if (input == nullptr) return;
  input->nb_samples = frameBytes / 2;
  input->format = AV_SAMPLE_FMT_S16;
  input->sample_rate = m_sampleRate;
  const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&input->ch_layout, &mono);
  input->pts = m_samplesConverted * e.audioEncoder->time_base.den / e.audioEncoder->sample_rate;
  const int ret = avcodec_fill_audio_frame(input, 1, AV_SAMPLE_FMT_S16, bytes, frameBytes, 1);
  VQASSERT(ret >= 0, "Error filling audio frame");
  // The encoder may still hold the last converted frame: convert into
  // a buffer of our own.
  const bool writable = ret >= 0 && av_frame_make_writable(e.audioFrame) >= 0;
  int convertResult = -1;
  if (writable) {
    e.audioFrame->nb_samples = input->nb_samples;
    e.audioFrame->pts = input->pts;
    convertResult = swr_convert_frame(e.audioConverter, e.audioFrame, input);
    VQASSERT(convertResult >= 0, "Audio format conversion failed");
  }
  av_frame_free(&input);
  if (convertResult < 0) return;
  m_samplesConverted += e.audioFrame->nb_samples;
  if (avcodec_send_frame(e.audioEncoder, e.audioFrame) != 0) {
    LOG_ERROR("Failed to encode audio");
    return;
  }
  WriteAudioPackets();
}

// A packet with the decoding time of the one before is dropped.
void KeyFrameCaptureReceiver::WriteAudioPackets() {
  Encoding& e = *m_encoding;
  const AVRounding rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
  while (avcodec_receive_packet(e.audioEncoder, e.packet) == 0) {
    const AVRational from = e.audioEncoder->time_base;
    const AVRational to = e.audioStream->time_base;
    e.packet->pts = av_rescale_q_rnd(e.packet->pts, from, to, rounding);
    e.packet->dts = av_rescale_q_rnd(e.packet->dts, from, to, rounding);
    e.packet->duration = av_rescale_q(e.packet->duration, from, to);
    e.packet->stream_index = e.audioStream->index;
    if (e.packet->dts != e.lastAudioDts) {
      e.lastAudioDts = e.packet->dts;
      e.packetBytes += e.packet->size;
      WritePacket();
    }
    av_packet_unref(e.packet);
  }
}

// The encoders hold the last frames (B-frames, look-ahead, the AAC
// priming): drained before the trailer, so they reach the file. The file
// is closed here, so that what its close writes out is known to be there.
void KeyFrameCaptureReceiver::Finish() {
  if (m_finished) return;
  m_finished = true;
  Encoding& e = *m_encoding;
  if (m_failed || !e.fileOpen) return;
  if (m_writeError.empty() && avcodec_send_frame(e.videoEncoder, nullptr) == 0) WriteVideoPackets();
  if (m_writeError.empty() && avcodec_send_frame(e.audioEncoder, nullptr) == 0) WriteAudioPackets();
  if (m_writeError.empty()) KeepWriteError(av_write_trailer(e.format));
  e.fileOpen = false;
  KeepWriteError(avio_closep(&e.format->pb));
}

// A file without a picture, or cut short, is no video: it never takes the
// video's name, and an earlier file of that name stays as it was.
std::string KeyFrameCaptureReceiver::FinishFile() {
  Finish();
  if (!m_fileCreated) return FileProblem();
  m_fileCreated = false;
  if (FileProblem().empty() && !NQ::Storage::Current().Rename(WritingPath(), m_file)) {
    m_writeError = "the finished video could not take its name: " + NQ::Storage::LastFailureText();
    LOG_ERROR("Could not write %s: %s", m_file.c_str(), m_writeError.c_str());
  }
  const std::string problem = FileProblem();
  if (!problem.empty()) NQ::Storage::Current().Remove(WritingPath());
  return problem;
}

std::string KeyFrameCaptureReceiver::WritingPath() const { return m_file + kWritingSuffix; }

std::string KeyFrameCaptureReceiver::FileProblem() const {
  if (m_failed) {
    const std::string cause = m_writeError.empty() ? std::string() : ": " + m_writeError;
    return m_file + " was not written: " + m_setUpStep + " failed" + cause;
  }
  if (!m_writeError.empty()) return m_file + " could not be written: " + m_writeError + "; it is removed";
  if (m_encoding->videoPackets == 0) return m_file + " has no picture: " + NoPictureReason() + "; it is removed";
  return std::string();
}

std::string KeyFrameCaptureReceiver::NoPictureReason() const {
  const std::string counted = std::to_string(m_framesWritten + m_framesSkipped);
  const std::string size = std::to_string(m_size.x) + "x" + std::to_string(m_size.y);
  if (m_framesWritten + m_framesSkipped == 0) return "no frame was captured";
  if (m_framesWritten == 0 && m_framesRefused == m_framesSkipped) {
    return "its " + counted + " frames did not fit the " + size + " RGB video";
  }
  if (m_framesWritten == 0 && m_framesRefused > 0) {
    return "its " + counted + " frames were empty or did not fit the " + size + " RGB video";
  }
  if (m_framesWritten == 0) return "all " + counted + " of its frames were empty";
  return "none of its " + std::to_string(m_framesWritten) + " pictures could be encoded";
}

bool KeyFrameCaptureReceiver::IsFrameNeeded() {
  if (m_core == nullptr) return true;
  if (CaptureHasPendingMeshes(m_core->GetCurrentProject()) || CaptureHasPendingMeshes(m_core->GetAttachedProject())) {
    return false;
  }
  return !IsAwaitingNarratorAvatar() && !IsAwaitingStreamedView();
}

// A show or narration opens its projects as it plays, and a volume streams
// its blocks over the frames after it opens: without the wait the first
// frames would film the room without the project.
bool KeyFrameCaptureReceiver::IsAwaitingStreamedView() {
  const CardManager* cards = m_core->GetCardManager();
  // A replay that has just named its projects opens them in the next update.
  const bool opening = (cards != nullptr && cards->IsRestorePending()) ||
                       (IsFollowingSharedProjects(*m_core, true) &&
                        AreSharedProjectsChanged(*m_core, ReadSharedProjectNames(*m_core)));
  const bool streaming =
      !HasStreamedIn(BaseProject::ToVoxelProject(m_core->GetProject())) || !HasStreamedIn(m_core->GetAttachedProject());
  if (!opening && !streaming) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!m_streamWaitEnd) m_streamWaitEnd = now + std::chrono::seconds(kMaxStreamWaitSeconds);
  if (now < *m_streamWaitEnd) return true;
  if (!m_streamWaitGivenUp) LOG_WARNING("The volume did not finish streaming; the video goes on with what it shows");
  m_streamWaitGivenUp = true;
  return false;
}

// A narrator who recorded with a personal avatar is filmed once it has
// loaded. A model that never loads (refused, unreachable) holds the video
// for a bounded number of frames only, then it goes on with the glow
// figure.
bool KeyFrameCaptureReceiver::IsAwaitingNarratorAvatar() {
  const NarrationPlayer* player = m_core->GetNarrationPlayer();
  const StateSync::WorldState* world = m_core->GetWorldState();
  const AvatarManager* avatars = m_core->GetAvatarManager();
  if (player == nullptr || world == nullptr || avatars == nullptr || player->GetState() != NarrationPlayer::Playing) {
    return false;
  }
  std::vector<std::string> urls;
  world->GetStateBuffer().ReadSection(StateBuffer::UserAvatarURLs, urls);
  if (urls.empty() || urls.front().empty() || avatars->HasUserAvatar(0)) return false;
  if (m_avatarWaits >= kMaxAvatarWaits) {
    if (m_avatarWaits++ == kMaxAvatarWaits) LOG_WARNING("The narrator's avatar did not load; the video goes on without it");
    return false;
  }
  ++m_avatarWaits;
  return true;
}

bool KeyFrameCaptureReceiver::IsDone() {
  if (m_failed || !m_writeError.empty()) return true;
  if (m_endTime == kNoVideoEnd) return false;
  const AVRational timeBase = m_encoding->videoEncoder->time_base;
  const float counted = static_cast<float>(m_framesWritten + m_framesSkipped);
  return counted > m_endTime * static_cast<float>(timeBase.den) / static_cast<float>(timeBase.num);
}

float KeyFrameCaptureReceiver::GetNextFrameTime() {
  if (m_failed) return 0.0f;
  const AVRational timeBase = m_encoding->videoEncoder->time_base;
  const int64_t ticks = static_cast<int64_t>(m_framesWritten + m_framesSkipped) * timeBase.num;
  return static_cast<float>(ticks) / static_cast<float>(timeBase.den);
}

int64_t KeyFrameCaptureReceiver::GetBytesHeldForInterleaving() const {
  const Encoding& e = *m_encoding;
  if (!e.fileOpen || e.format->pb == nullptr) return 0;
  return std::max<int64_t>(0, e.packetBytes - (avio_tell(e.format->pb) - e.headerBytes));
}

void KeyFrameCaptureReceiver::SetEndTime(int32_t endSeconds) { m_endTime = static_cast<float>(endSeconds); }

std::string KeyFrameCaptureReceiver::GetFilePath() { return m_file; }
