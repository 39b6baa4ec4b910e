#include "audio/mp4decoder.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "audio/audiosource.h"
#include "audio/ffmpegerrortext.h"
#include "audio/mp3utils.h"
#include "audio/pictureturn.h"
#include "audio/videopresenter.h"
#include "foundation/voxels/raster/picturebounds.h"
#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr auto kDecodePause = std::chrono::milliseconds(10);
// Rows of the scaled picture start on this many bytes and have at least
// kScratchSlack bytes behind them for the scaler's last block.
constexpr size_t kScratchAlign = 64;
constexpr size_t kScratchSlack = 64;

enum class DecoderResult { Opened, NoCodec, NoContext, NotOpened };

// A decoder for the stream, allocated from its parameters; its frames carry
// timestamps in the stream's time base.
DecoderResult OpenStreamDecoder(const AVStream* stream, AVCodecContext** decoder) {
  *decoder = nullptr;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return DecoderResult::NoCodec;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return DecoderResult::NoContext;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
    avcodec_free_context(&context);
    return DecoderResult::NotOpened;
  }
  context->pkt_timebase = stream->time_base;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return DecoderResult::NotOpened;
  }
  *decoder = context;
  return DecoderResult::Opened;
}

// Sends the packet (null: the input has ended) and hands every frame the
// decoder gives back to `take`. False when the decoder refuses the packet
// (a damaged one) or cannot give its frames, which ends the receiving; the
// callers count these and report them once per reading of the file, since a
// damaged file can hold thousands.
bool SendAndReceive(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame,
                    const std::function<void(const AVFrame*)>& take) {
  if (avcodec_send_packet(decoder, packet) < 0) return false;
  for (;;) {
    const int received = avcodec_receive_frame(decoder, frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) return false;
    take(frame);
    av_frame_unref(frame);
  }
}

// The one line for the packets of `path` a reading passed over; nothing
// when there were none. `count` becomes 0.
void ReportPassedOver(const std::string& path, uint64_t& count) {
  if (count == 0) return;
  LOG_WARNING("%s: passed over %llu damaged packet(s) the decoders refused", path.c_str(),
              static_cast<unsigned long long>(count));
  count = 0;
}

SwsContext* MakeScaler(int width, int height, int format, SwsContext* previous) {
  return sws_getCachedContext(previous, width, height, static_cast<AVPixelFormat>(format), width, height,
                              AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
}

double Seconds(AVRational base) { return base.den != 0 ? av_q2d(base) : 0.0; }

// The even side at or above `exact` when rounding down would cut `picture`.
int EvenSide(int exact, int picture) {
  const int down = exact - exact % 2;
  return down >= picture ? down : down + 2;
}

// Owns what a thumbnail needs and frees it on every way out.
struct ThumbnailDecoder {
  AVCodecContext* decoder = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~ThumbnailDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    avcodec_free_context(&decoder);
  }
};

// An RGBA canvas whose border around the picture's place is transparent
// black; the place itself is left for the picture, which overwrites it
// (zeroing a whole 1080p canvas per picture costs as much as a tenth of
// its decoding). An empty Raster when the memory cannot be had.
Raster MakeCanvasRaster(const MP4Decoder::Canvas& canvas, int top, int left, int width, int height) {
  const glm::ivec3 size(canvas.width, canvas.height, 1);
  std::shared_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[Raster::GetLengthFor(Raster::RGBA8, size)]);
  if (data == nullptr) return Raster();
  Raster raster = Raster::ConstructFromData(Raster::RGBA8, size, std::move(data));
  const size_t pitch = raster.GetScanLineSize();
  for (int y = 0; y < canvas.height; ++y) {
    uint8_t* row = raster.GetScanLinePtr(y);
    if (y < top || y >= top + height) {
      std::memset(row, 0, pitch);
      continue;
    }
    std::memset(row, 0, static_cast<size_t>(left) * 4);
    const size_t end = static_cast<size_t>(left + width) * 4;
    std::memset(row + end, 0, pitch - end);
  }
  return raster;
}

}  // namespace

MP4Decoder::Canvas MP4Decoder::CanvasFor(int videoWidth, int videoHeight) {
  Canvas canvas;
  const float ratio = videoHeight > 0 ? static_cast<float>(videoWidth) / static_cast<float>(videoHeight) : 0.0f;
  if (ratio >= kCanvasAspect) {
    canvas.width = videoWidth;
    canvas.height = EvenSide(static_cast<int>(static_cast<float>(videoWidth) * 0.75f), videoHeight);
  } else {
    canvas.height = videoHeight;
    canvas.width = EvenSide(static_cast<int>(static_cast<float>(videoHeight) * kCanvasAspect), videoWidth);
  }
  canvas.verticalOffset = (videoHeight - canvas.height) / 2;
  canvas.horizontalOffset = (videoWidth - canvas.width) / 2;
  return canvas;
}

int MP4Decoder::QueueCapacity(int numerator, int denominator, uint64_t pictureBytes) {
  const int rate = denominator != 0 ? numerator / denominator : 0;
  const int wanted = rate > 0 ? rate + rate / 2 : kDefaultCapacity;
  if (pictureBytes == 0) return wanted;
  const uint64_t held = MemoryBudget::Bytes() / 4 / pictureBytes;
  return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(static_cast<uint64_t>(wanted), held)));
}

MP4Decoder::MP4Decoder(std::unique_ptr<VideoPresenter> presenter)
    : m_presenter(presenter != nullptr ? std::move(presenter) : std::make_unique<VideoPresenter>()) {
  m_thread = std::thread(&MP4Decoder::DecodeThread, this);
}

MP4Decoder::~MP4Decoder() {
  Close();
  m_running = false;
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> queue(m_queueLock);
  m_audioSource.reset();
}

bool MP4Decoder::Open(const char* path) {
  std::unique_lock<std::mutex> lock(m_decodeLock);
  if (m_open) {
    lock.unlock();
    Close();
    lock.lock();
  }
  m_playing = false;
  ReleaseFile();
  {
    std::lock_guard<std::mutex> queue(m_queueLock);
    m_decodedDuration = 0;
  }
  m_endOfFile = false;
  m_rewindRequested = false;
  m_drained = false;
  m_path = path != nullptr ? path : "";
  if (!OpenFile(path) || !FindStreams() || !OpenVideoDecoder() || !OpenAudio()) {
    ReleaseFile();
    return false;
  }
  m_packet = av_packet_alloc();
  m_frame = av_frame_alloc();
  if (m_packet == nullptr || m_frame == nullptr) {
    ReleaseFile();
    return Fail("Could not allocate codec context");
  }
  m_clock = 0.0;
  m_open = true;
  if (!DecodeFirstPicture()) {
    m_open = false;
    ReleaseFile();
    ClearQueues();
    return Fail("No picture could be decoded");
  }
  return true;
}

bool MP4Decoder::DecodeFirstPicture() {
  const uint64_t limit = m_packetsRead + kFirstPicturePackets;
  // The decoder may hold its first pictures back until it has more
  // packets, or until the end: the sound read meanwhile is queued whatever
  // its amount (the packet limit bounds it).
  m_findingFirstPicture = true;
  while (m_open && m_videoQueued == 0 && !m_endOfFile && m_packetsRead < limit) DecodePassOrStop();
  m_findingFirstPicture = false;
  return m_open && m_videoQueued > 0;
}

bool MP4Decoder::OpenFile(const char* path) {
  const int result = m_input.Open(m_path.c_str());
  if (result >= 0) return true;
  const std::string reason = FFmpegErrorText(result);
  LOG_ERROR("Could not open file %s: %s\n", path != nullptr ? path : "", reason.c_str());
  m_presenter->ShowPrompt("Could not open file: " + reason, kPromptSeconds);
  return false;
}

bool MP4Decoder::FindStreams() {
  AVFormatContext* input = m_input.Get();
  const std::string refusal = MediaInput::StreamFactsRefusal(input);
  if (!refusal.empty()) return Fail(refusal);
  av_dump_format(input, 0, input->url, 0);
  m_audioStream = -1;
  m_videoStream = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVMediaType type = input->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO && m_audioStream < 0) m_audioStream = static_cast<int>(i);
    if (type == AVMEDIA_TYPE_VIDEO && m_videoStream < 0) m_videoStream = static_cast<int>(i);
  }
  if (m_audioStream < 0) LOG_WARNING("Could not find audio stream");
  if (m_videoStream < 0) return Fail("Could not find video stream");
  m_loops = std::strcmp(input->iformat->name, "gif") == 0;
  return true;
}

bool MP4Decoder::OpenVideoDecoder() {
  const AVStream* stream = m_input.Get()->streams[m_videoStream];
  // What FFmpeg could not learn of a damaged stream is not guessed at: the
  // scaler aborts the process on an unknown pixel format.
  const std::string refusal = MediaInput::VideoRefusal(stream->codecpar);
  if (!refusal.empty()) return Fail("Could not decode video: " + refusal);
  const DecoderResult result = OpenStreamDecoder(stream, &m_videoDecoder);
  if (result == DecoderResult::NoCodec) return Fail("Could not find video codec");
  if (result != DecoderResult::Opened) {
    LOG_ERROR("Could not open video codec");
    return Fail("Could not find video codec");
  }
  av_log_set_level(AV_LOG_QUIET);
  m_scaler = MakeScaler(m_videoDecoder->width, m_videoDecoder->height, m_videoDecoder->pix_fmt, nullptr);
  if (m_scaler == nullptr) {
    // A picture the scaler cannot take is a codec the display cannot show.
    LOG_ERROR("Could not open video codec");
    return Fail("Could not find video codec");
  }
  m_quarterTurns = PictureTurn::QuarterTurns(stream);
  const glm::ivec2 shown = PictureTurn::TurnedSize(m_videoDecoder->width, m_videoDecoder->height, m_quarterTurns);
  m_canvas = CanvasFor(shown.x, shown.y);
  std::string reason;
  if (!PictureBounds::Allowed(m_canvas.width, m_canvas.height, 4, reason)) {
    return Fail("Could not decode video: " + reason);
  }
  m_capacity = QueueCapacity(stream->avg_frame_rate.num, stream->avg_frame_rate.den,
                             static_cast<uint64_t>(m_canvas.width) * static_cast<uint64_t>(m_canvas.height) * 4);
  m_videoTick = Seconds(stream->time_base);
  return true;
}

bool MP4Decoder::OpenAudio() {
  if (m_audioStream < 0) return true;
  const AVStream* stream = m_input.Get()->streams[m_audioStream];
  const std::string refusal = MediaInput::AudioRefusal(stream->codecpar);
  if (!refusal.empty()) {
    LOG_WARNING("%s: the sound cannot be decoded (%s); it plays silent", m_path.c_str(), refusal.c_str());
    m_audioStream = -1;
    return true;
  }
  const DecoderResult result = OpenStreamDecoder(stream, &m_audioDecoder);
  if (result == DecoderResult::NoCodec) {
    m_audioStream = -1;
    return true;
  }
  if (result == DecoderResult::NoContext) {
    LOG_ERROR("Error: Could not allocate codec context");
    return Fail("Could not allocate codec context");
  }
  if (result != DecoderResult::Opened) {
    LOG_ERROR("Error: Could not open codec");
    return Fail("Could not open codec");
  }
  // The source plays mono or stereo: more channels are mixed down to two.
  const int channels = std::min(m_audioDecoder->ch_layout.nb_channels, 2);
  const int rate = m_audioDecoder->sample_rate;
  if (rate <= 0 || channels < 1 ||
      !MakeResampler(m_audioDecoder->ch_layout, m_audioDecoder->sample_fmt, rate, channels)) {
    LOG_WARNING("%s: the sound of this video cannot be converted; it plays silent", m_path.c_str());
    swr_free(&m_resampler);
    avcodec_free_context(&m_audioDecoder);
    m_audioStream = -1;
    return true;
  }
  m_audioTick = Seconds(stream->time_base);
  m_sampleRate = rate;
  m_outputChannels = channels;
  auto source = std::make_shared<AudioSource>();
  source->SetGain(1.0f);
  std::lock_guard<std::mutex> queue(m_queueLock);
  m_audioSource = std::move(source);
  return true;
}

bool MP4Decoder::MakeResampler(const AVChannelLayout& decoded, int format, int rate, int outputChannels) {
  // More channels than a layout names cannot be mixed down.
  if (decoded.nb_channels > MP3Utils::kMostMaskChannels) return false;
  AVChannelLayout in;
  if (decoded.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_from_mask(&in, MP3Utils::LayoutMask(decoded));
  } else {
    av_channel_layout_copy(&in, &decoded);
  }
  AVChannelLayout out;
  av_channel_layout_default(&out, outputChannels);
  const int made = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, rate, &in,
                                       static_cast<AVSampleFormat>(format), rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  const bool ready = made >= 0 && swr_init(m_resampler) >= 0;
  m_resamplerChannels = ready ? decoded.nb_channels : 0;
  m_resamplerFormat = format;
  return ready;
}

bool MP4Decoder::Fail(const std::string& message) {
  LOG_ERROR("%s: %s", m_path.c_str(), message.c_str());
  m_presenter->ShowPrompt(message, kPromptSeconds);
  return false;
}

void MP4Decoder::Close() {
  std::lock_guard<std::mutex> lock(m_decodeLock);
  if (m_open) {
    ReleaseFile();
    m_open = false;
    m_playing = false;
  }
  ClearQueues();
}

void MP4Decoder::ReleaseFile() {
  ReportPassedOver(m_path, m_passedOver);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  swr_free(&m_resampler);
  m_resamplerChannels = 0;
  sws_freeContext(m_scaler);
  m_scaler = nullptr;
  std::vector<uint8_t>().swap(m_scratch);
  avcodec_free_context(&m_audioDecoder);
  avcodec_free_context(&m_videoDecoder);
  m_input.Close();
  m_audioStream = -1;
  m_videoStream = -1;
}

void MP4Decoder::ClearQueues() {
  std::lock_guard<std::mutex> queue(m_queueLock);
  m_videoQueue.clear();
  m_audioQueue.clear();
  m_videoQueued = 0;
  m_soundQueuedBytes = 0;
}

bool MP4Decoder::Play() {
  if (!m_open) return false;
  m_playing = true;
  return true;
}

bool MP4Decoder::Stop() {
  m_playing = false;
  return false;
}

void MP4Decoder::DecodeThread() {
  while (m_running) {
    if (m_decodeLock.try_lock()) {
      DecodePassOrStop();
      m_decodeLock.unlock();
    }
    std::this_thread::sleep_for(kDecodePause);
  }
}

void MP4Decoder::DecodePassOrStop() {
  try {
    DecodeFrames();
  } catch (const std::bad_alloc&) {
    // The memory for the next picture or sound could not be had: the video
    // stops rather than the process.
    StopDecoding("out of memory while decoding");
  } catch (const std::exception& error) {
    StopDecoding(error.what());
  }
}

void MP4Decoder::StopDecoding(const char* reason) {
  LOG_ERROR("%s: %s; the video stops", m_path.c_str(), reason);
  ReleaseFile();
  m_open = false;
  m_playing = false;
  ClearQueues();
}

void MP4Decoder::DecodeFrames() {
  if (!m_open) return;
  for (;;) {
    if (m_videoQueued >= static_cast<size_t>(m_capacity)) return;
    if (!m_findingFirstPicture && SoundQueueFull()) return;
    // A stopped video at its start keeps only its first picture decoded.
    if (!m_playing && m_clock <= 0.0 && m_videoQueued > 0) return;
    const int read = av_read_frame(m_input.Get(), m_packet);
    ++m_packetsRead;
    if (read == AVERROR(EAGAIN)) return;
    if (read < 0) {
      HandleEndOfFile();
      return;
    }
    bool goOn = true;
    if (m_packet->stream_index == m_videoStream) goOn = DecodeVideoPacket(m_packet);
    if (m_packet->stream_index == m_audioStream) goOn = DecodeAudioPacket(m_packet);
    av_packet_unref(m_packet);
    if (!goOn) return;
  }
}

void MP4Decoder::HandleEndOfFile() {
  if (m_videoQueued == 0 && m_rewindRequested && m_endOfFile) {
    Rewind();
    return;
  }
  // The decoders hold back their last pictures and sound until they are
  // told the input has ended; without this a file's last frames never show.
  if (!m_drained) {
    m_drained = true;
    DecodeVideoPacket(nullptr);
    if (m_audioDecoder != nullptr) DecodeAudioPacket(nullptr);
    ReportPassedOver(m_path, m_passedOver);
  }
  m_endOfFile = true;
}

void MP4Decoder::Rewind() {
  m_rewindRequested = false;
  av_seek_frame(m_input.Get(), m_videoStream, 0, 0);
  avcodec_flush_buffers(m_videoDecoder);
  if (m_audioDecoder != nullptr) avcodec_flush_buffers(m_audioDecoder);
  m_drained = false;
  m_endOfFile = false;
  {
    std::lock_guard<std::mutex> queue(m_queueLock);
    m_decodedDuration = 0;
    m_audioQueue.clear();
    m_soundQueuedBytes = 0;
  }
  m_clock = 0.0;
  if (!m_loops) m_playing = false;
}

bool MP4Decoder::DecodeVideoPacket(const AVPacket* packet) {
  const bool decoded =
      SendAndReceive(m_videoDecoder, packet, m_frame, [this](const AVFrame* frame) { QueueVideoFrame(frame); });
  m_passedOver += !decoded && packet != nullptr;
  return decoded;
}

bool MP4Decoder::DecodeAudioPacket(const AVPacket* packet) {
  if (m_audioDecoder == nullptr) return true;
  const bool decoded = SendAndReceive(m_audioDecoder, packet, m_frame, [this](const AVFrame* frame) {
    // Sound that ends before the clock would only play late.
    const double end = static_cast<double>(frame->best_effort_timestamp + frame->pkt_duration) * m_audioTick;
    if (end >= m_clock) QueueAudioFrame(frame);
  });
  m_passedOver += !decoded && packet != nullptr;
  return decoded;
}

void MP4Decoder::QueueVideoFrame(const AVFrame* frame) {
  // A stream may change its picture size midway: the scaler follows, and a
  // picture larger than the canvas is left out (ConvertFrameToRaster).
  m_scaler = MakeScaler(frame->width, frame->height, frame->format, m_scaler);
  if (m_scaler == nullptr) return;
  VideoFrame picture;
  picture.image = ConvertFrameToRaster(frame, m_canvas, m_quarterTurns, m_scaler, m_scratch);
  if (!picture.image.Valid()) return;
  picture.duration = frame->pkt_duration;
  std::lock_guard<std::mutex> queue(m_queueLock);
  // A picture without a timestamp follows the ones before it.
  picture.time = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : m_decodedDuration;
  m_decodedDuration += picture.duration;
  m_videoQueue.push_back(std::move(picture));
  m_videoQueued = m_videoQueue.size();
}

void MP4Decoder::QueueAudioFrame(const AVFrame* frame) {
  const int rate = m_audioDecoder->sample_rate;
  const int channels = m_outputChannels;
  // A stream may change its channels or sample format midway, or hold
  // frames of other channels than its header names (which the decoder
  // opened with): the resampler follows, as it reads each frame as laid
  // out when it was made.
  if (frame->ch_layout.nb_channels != m_resamplerChannels || frame->format != m_resamplerFormat) {
    if (!MakeResampler(frame->ch_layout, frame->format, rate, channels)) {
      LOG_WARNING("%s: the sound changes to a form that cannot be converted; it plays silent from here",
                  m_path.c_str());
      m_audioStream = -1;
      return;
    }
  }
  const int64_t samples = av_rescale_rnd(swr_get_delay(m_resampler, rate) + frame->nb_samples, rate, rate, AV_ROUND_UP);
  uint8_t* converted = nullptr;
  if (samples <= 0 ||
      av_samples_alloc(&converted, nullptr, channels, static_cast<int>(samples), AV_SAMPLE_FMT_S16, 0) < 0) {
    return;
  }
  const int count = swr_convert(m_resampler, &converted, static_cast<int>(samples),
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (count > 0) {
    AudioFrame sound;
    sound.size = av_get_bytes_per_sample(AV_SAMPLE_FMT_S16) * channels * count;
    sound.buffer.assign(converted, converted + sound.size);
    sound.pts = frame->pts;
    sound.time = frame->best_effort_timestamp;
    std::lock_guard<std::mutex> queue(m_queueLock);
    m_soundQueuedBytes += sound.buffer.size();
    m_audioQueue.push_back(std::move(sound));
  }
  av_freep(&converted);
}

Raster MP4Decoder::ConvertFrameToRaster(const AVFrame* frame, const Canvas& canvas, int quarterTurns,
                                        SwsContext* scaler, std::vector<uint8_t>& scratch) {
  const int top = -canvas.verticalOffset;
  const int left = -canvas.horizontalOffset;
  const glm::ivec2 shown = PictureTurn::TurnedSize(frame->width, frame->height, quarterTurns);
  if (frame->width <= 0 || frame->height <= 0 || top < 0 || left < 0 || top + shown.y > canvas.height ||
      left + shown.x > canvas.width) {
    return Raster();
  }
  // The scaler's vector code writes whole blocks of pixels, past the end of
  // a row whose stride leaves room: it writes into a padded scratch picture
  // and only the picture's own pixels reach the canvas.
  const size_t rowBytes = static_cast<size_t>(frame->width) * 4;
  const size_t stride = ((rowBytes + kScratchAlign - 1) & ~(kScratchAlign - 1)) + kScratchSlack;
  scratch.resize(stride * static_cast<size_t>(frame->height) + kScratchAlign);
  uint8_t* scaled = scratch.data() + (kScratchAlign - reinterpret_cast<uintptr_t>(scratch.data()) % kScratchAlign);
  uint8_t* destination[4] = {scaled, nullptr, nullptr, nullptr};
  const int destinationPitch[4] = {static_cast<int>(stride), 0, 0, 0};
  if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination, destinationPitch) <= 0) {
    return Raster();
  }
  Raster raster = MakeCanvasRaster(canvas, top, left, shown.x, shown.y);
  if (!raster.Valid()) return raster;
  PictureTurn::CopyTurned(scaled, stride, frame->width, frame->height, quarterTurns, raster, left, top);
  return raster;
}

bool MP4Decoder::SoundQueueFull() const {
  const double bytesPerSecond = static_cast<double>(m_sampleRate) * m_outputChannels * 2;
  return m_audioStream >= 0 && static_cast<double>(m_soundQueuedBytes) >= kSoundAheadSeconds * bytesPerSecond;
}

bool MP4Decoder::Advances() const {
  const int narration = m_presenter->GetNarrationState();
  if (narration == NarrationAudio::Recording || narration == NarrationAudio::Playing) return true;
  return m_playing && narration == NarrationAudio::Idle;
}

void MP4Decoder::Update(double seconds) {
  if (!m_open) return;
  const bool advances = Advances();
  // The clock waits for pictures: an empty queue means decoding is behind.
  if (advances && m_videoQueued > 0) m_clock = m_clock + seconds;
  std::unique_lock<std::mutex> queue(m_queueLock, std::try_to_lock);
  if (!queue.owns_lock()) return;
  Raster picture;
  bool show = false;
  if (advances) {
    show = TakeDueVideoFrame(m_clock, picture);
    QueueDueAudio(m_clock);
  } else if (m_clock == 0.0 && !m_videoQueue.empty()) {
    picture = m_videoQueue.front().image;
    show = true;
  }
  queue.unlock();
  if (show) m_presenter->DisplayRaster(picture);
}

bool MP4Decoder::TakeDueVideoFrame(double clock, Raster& picture) {
  const double tick = m_videoTick;
  // Pictures before the file's time zero are due as soon as it plays.
  double latest = 0.0;
  bool found = false;
  bool removed = false;
  for (auto frame = m_videoQueue.begin(); frame != m_videoQueue.end();) {
    const double time = static_cast<double>(frame->time) * tick;
    if (time > clock) {
      ++frame;
      continue;
    }
    if (!found || time > latest) {
      found = true;
      latest = time;
      picture = frame->image;
    }
    if (m_endOfFile && frame->time + frame->duration >= m_decodedDuration) m_rewindRequested = true;
    frame = m_videoQueue.erase(frame);
    removed = true;
  }
  // Every decoded picture shown after the end: also when the timestamps do
  // not add up to the decoded duration.
  if (removed && m_endOfFile && m_videoQueue.empty()) m_rewindRequested = true;
  m_videoQueued = m_videoQueue.size();
  return found;
}

void MP4Decoder::QueueDueAudio(double clock) {
  const double tick = m_audioTick;
  const int format = m_outputChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  while (!m_audioQueue.empty() && static_cast<double>(m_audioQueue.front().time) * tick <= clock) {
    const AudioFrame& sound = m_audioQueue.front();
    if (m_audioSource != nullptr) {
      // Sound that finds every buffer queued is lost, as late sound would be.
      m_audioSource->QueueBuffer(sound.buffer.data(), sound.size, m_sampleRate, format);
      m_audioSource->UnqueueProcessed();
    }
    m_soundQueuedBytes -= sound.buffer.size();
    m_audioQueue.pop_front();
  }
}

Raster MP4Decoder::GetThumbnail(const char* path) const {
  try {
    return DecodeThumbnail(path != nullptr ? path : "");
  } catch (const std::bad_alloc&) {
    LOG_ERROR("%s: out of memory while decoding its thumbnail", path != nullptr ? path : "");
    return Raster();
  }
}

Raster MP4Decoder::DecodeThumbnail(const std::string& path) {
  MediaInput input;
  const int opened = input.Open(path.c_str());
  if (opened < 0) {
    LOG_ERROR("Could not open file %s: %s", path.c_str(), FFmpegErrorText(opened).c_str());
    return Raster();
  }
  AVFormatContext* context = input.Get();
  const std::string damage = MediaInput::StreamFactsRefusal(context);
  if (!damage.empty()) {
    LOG_ERROR("%s: %s", path.c_str(), damage.c_str());
    return Raster();
  }
  int stream = -1;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) stream = static_cast<int>(i);
  }
  if (stream < 0) {
    LOG_ERROR("%s: Could not find video stream", path.c_str());
    return Raster();
  }
  const std::string refusal = MediaInput::VideoRefusal(context->streams[stream]->codecpar);
  if (!refusal.empty()) {
    LOG_ERROR("%s: Could not decode video: %s", path.c_str(), refusal.c_str());
    return Raster();
  }
  ThumbnailDecoder video;
  const DecoderResult result = OpenStreamDecoder(context->streams[stream], &video.decoder);
  if (result != DecoderResult::Opened) {
    LOG_ERROR("%s: %s", path.c_str(),
              result == DecoderResult::NoCodec ? "Could not find video codec" : "Could not open video codec");
    return Raster();
  }
  av_log_set_level(AV_LOG_QUIET);
  if (video.packet == nullptr || video.frame == nullptr) return Raster();
  const int quarterTurns = PictureTurn::QuarterTurns(context->streams[stream]);
  const glm::ivec2 shown = PictureTurn::TurnedSize(video.decoder->width, video.decoder->height, quarterTurns);
  const Canvas canvas{shown.x, shown.y, kCanvasAspect, 0, 0};
  Raster picture;
  // A decoder that holds pictures back gives them up once told the input
  // ended: a one-picture file still has its thumbnail.
  std::vector<uint8_t> scratch;
  const auto convert = [&](const AVFrame* frame) {
    video.scaler = MakeScaler(frame->width, frame->height, frame->format, video.scaler);
    if (video.scaler != nullptr) picture = ConvertFrameToRaster(frame, canvas, quarterTurns, video.scaler, scratch);
  };
  // A packet the decoder refuses (a damaged one) is passed over, as
  // playback passes over it; as far as Open looks for its first picture.
  bool ended = false;
  uint64_t passedOver = 0;
  for (uint64_t packets = 0; !picture.Valid() && !ended && packets < kFirstPicturePackets; ++packets) {
    ended = av_read_frame(context, video.packet) < 0;
    if (!ended && video.packet->stream_index != stream) {
      av_packet_unref(video.packet);
      continue;
    }
    passedOver += !SendAndReceive(video.decoder, ended ? nullptr : video.packet, video.frame, convert) && !ended;
    av_packet_unref(video.packet);
  }
  ReportPassedOver(path, passedOver);
  if (!picture.Valid()) LOG_ERROR("%s: no picture could be decoded", path.c_str());
  return picture;
}
