/*
 * Sound passes on the decode thread from DecodedFrameReader through a filter graph into m_queue,
 * and on the render thread Update moves it from there to the OpenAL source and the capture sink.
 * Open builds this chain, SeekLocked rebuilds it for Seek and SetSpeed, and Close takes it down,
 * with m_fileMutex keeping decoding passes out meanwhile. The position counts media seconds while
 * frame timestamps count tempo-scaled seconds, so the position is divided by m_speed before the
 * two are compared. A decoding failure reaches the render thread through m_failed and m_playing.
 */
#include "audio/audioplayer.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
}

#include "audio/audiocapturesink.h"
#include "audio/audiosource.h"
#include "audio/capturesamplerate.h"
#include "audio/decodedframereader.h"
#include "audio/mp3utils.h"
#include "nqframework/nqbase/nqlog.h"

namespace {
constexpr auto kDecodePass = std::chrono::milliseconds(10);

struct FreeFrame {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FreeFrame>;
}  // namespace

AudioPlayer::AudioPlayer(AudioCaptureSink* capture) : m_capture(capture) {
  // Started in the body rather than in the initializer list, because both mutexes are declared
  // after m_decodeThread and would not exist yet. The thread never touches m_source, so the source
  // may follow.
  m_decodeThread = std::thread([this] { DecodeThread(); });
  ResetSource();
}

AudioPlayer::~AudioPlayer() {
  Close();
  // The loop sees the flag after its current pass and sleep. Destroying a std::thread that is
  // still joinable would end the process, hence the join.
  m_running = false;
  m_decodeThread.join();
}

std::string AudioPlayer::FilterChain(double speed) {
  char number[64];
  std::snprintf(number, sizeof number, "%f", speed);
  // With p=0 the last frame of a file stays shorter than kFrameSamples instead of being padded
  // with silence, so readers of the queue go by each frame's own size.
  return std::string("atempo=") + number + ",aformat=sample_fmts=s16:channel_layouts=mono|stereo,asetnsamples=n=" +
         std::to_string(kFrameSamples) + ":p=0";
}

bool AudioPlayer::Open(const char* path) {
  std::unique_lock<std::mutex> file(m_fileMutex);
  if (m_open) {
    // Close takes m_fileMutex itself and the mutex is not recursive, so the lock is given up
    // around the call.
    file.unlock();
    Close();
    file.lock();
  }
  m_playing = false;
  if (!MP3Utils::OpenInputFile(path, &m_format, &m_decoder)) return false;
  if (!KeepForm()) {
    LOG_ERROR("Audio file %s: out of memory while opening it", path);
    MP3Utils::CloseInputFile(&m_format, &m_decoder);
    return false;
  }
  m_audioStreamIndex = MP3Utils::GetAudioStreamIndex(m_format);
  // Without a graph the decoded frames would have nowhere to go: the file
  // would stay silent while the player looked open.
  if (!BuildFilterGraph()) {
    LOG_ERROR("Audio file %s cannot be filtered at speed %f", path, m_speed);
    MP3Utils::CloseInputFile(&m_format, &m_decoder);
    avcodec_free_context(&m_form);
    m_audioStreamIndex = -1;
    return false;
  }
  ResetSource();
  m_reader = std::make_unique<DecodedFrameReader>(m_format, m_decoder, m_form);
  m_path = path;
  m_failed = false;
  m_open = true;
  std::lock_guard<std::mutex> queue(m_queueMutex);
  m_position = 0.0;
  return true;
}

void AudioPlayer::Close() {
  std::lock_guard<std::mutex> file(m_fileMutex);
  if (m_open) {
    m_reader.reset();
    MP3Utils::CloseInputFile(&m_format, &m_decoder);
    avcodec_free_context(&m_form);
    FreeFilterGraph();
    m_audioStreamIndex = -1;
    m_open = false;
    m_playing = false;
  }
  m_failed = false;
  ClearQueue();
}

void AudioPlayer::Play() {
  if (m_failed) return;
  m_playing = true;
  if (m_source) alSourcePlay(m_source->GetSourceName());
}

void AudioPlayer::Pause() {
  m_playing = false;
  if (m_source) alSourcePause(m_source->GetSourceName());
}

bool AudioPlayer::Seek(double seconds) {
  if (!m_open) {
    LOG_ERROR("Audio file must be open to seek");
    return false;
  }
  std::lock_guard<std::mutex> file(m_fileMutex);
  return SeekLocked(seconds);
}

// Goes back to the start of the file whatever the target; `seconds` only sets the position, and
// the next decoding pass drops the frames that end before it. A late target therefore costs
// decoding everything ahead of it.
bool AudioPlayer::SeekLocked(double seconds) {
  // The tempo is part of the graph's description, and a graph that was told its input has ended
  // takes no more frames, so a new one is needed even at the same speed.
  FreeFilterGraph();
  const bool rebuilt = BuildFilterGraph();
  if (avformat_seek_file(m_format, m_audioStreamIndex, INT64_MIN, 0, 0, AVSEEK_FLAG_ANY) < 0 &&
      av_seek_frame(m_format, m_audioStreamIndex, 0, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD) < 0) {
    return false;
  }
  // The decoder may hold frames from the old place, and one drained at the end of the file takes
  // no packets until it is flushed.
  avcodec_flush_buffers(m_decoder);
  m_reader = std::make_unique<DecodedFrameReader>(m_format, m_decoder, m_form);
  ClearQueue();
  {
    std::lock_guard<std::mutex> queue(m_queueMutex);
    m_position = seconds;
  }
  // Sound from the old position that was already handed over must not play on, so the source is
  // replaced too.
  ResetSource();
  return rebuilt;
}

void AudioPlayer::SetSpeed(float speed) {
  if (speed == m_speed) return;
  std::lock_guard<std::mutex> file(m_fileMutex);
  const double previous = m_speed;
  m_speed = speed;
  // Without an open file the speed is still kept, and the next Open builds its graph with it.
  if (!m_open) {
    LOG_ERROR("Audio file must be open to seek");
    return;
  }
  const double position = GetPosition();
  // A missing graph is what marks the tempo as refused. If only the seek failed, the old speed
  // would not help, so the new one stays.
  if (SeekLocked(position) || m_graph) return;
  LOG_ERROR("Audio speed %f refused; staying at %f", static_cast<double>(speed), previous);
  m_speed = previous;
  SeekLocked(position);
}

double AudioPlayer::GetPosition() const {
  std::lock_guard<std::mutex> queue(m_queueMutex);
  return m_position;
}

void AudioPlayer::SetVolume(float gain) {
  if (m_source) m_source->SetGain(gain);
}

int AudioPlayer::GetSampleRate() const {
  return m_form ? m_form->sample_rate : static_cast<int>(captureSampleRate);
}

void AudioPlayer::ResetSource() {
  m_source.reset();
  m_source = std::make_unique<AudioSource>();
}

size_t AudioPlayer::GetQueuedFrameCount() const {
  std::lock_guard<std::mutex> queue(m_queueMutex);
  return m_queue.size();
}

void AudioPlayer::Update(double dt) {
  if (!m_open) return;
  m_source->UnqueueProcessed();
  // What the source still holds would play on after a failure.
  if (m_failed) alSourceStop(m_source->GetSourceName());
  if (!m_playing) return;
  std::lock_guard<std::mutex> queue(m_queueMutex);
  // Media time runs at the tempo: at speed 2, a dt of 0.5 s moves the position by 1 s.
  m_position += dt * m_speed;
  const double timeBase = 1.0 / m_form->sample_rate;
  const int format = m_form->ch_layout.nb_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  while (!m_queue.empty()) {
    const AudioFrame& frame = m_queue.front();
    // At speed 2 and position 3 s the limit is 1.5 s. At 48000 Hz a frame with pts 72000 (1.5 s)
    // is due, and the next, at 76800 (1.6 s), ends the loop.
    if (static_cast<double>(frame.pts) * timeBase > m_position / m_speed) break;
    // A refused frame stays at the front of the queue. The capture sink gets a frame only after
    // the source took it, so a retry does not capture it twice.
    if (!m_source->QueueBuffer(frame.buffer.data(), frame.size, m_form->sample_rate, format)) break;
    if (m_capture) m_capture->PushAudioBuffer(frame.buffer.data(), frame.size);
    m_queue.pop_front();
  }
}

void AudioPlayer::DecodeThread() {
  while (m_running) {
    // Taken before the pass, so passes start 10 ms apart however long the work took; after a
    // longer pass the sleep returns at once.
    const auto wake = std::chrono::steady_clock::now() + kDecodePass;
    if (m_fileMutex.try_lock()) {
      DecodePassOrStop();
      m_fileMutex.unlock();
    }
    std::this_thread::sleep_until(wake);
  }
}

void AudioPlayer::DecodePassOrStop() {
  // An exception that left the thread's function would end the process. Catching here also lets
  // DecodeThread reach its unlock.
  try {
    DecodeAvailable();
  } catch (const std::bad_alloc&) {
    StopDecoding("out of memory while decoding");
  } catch (const std::exception& error) {
    StopDecoding(error.what());
  }
}

void AudioPlayer::StopDecoding(const char* reason) {
  LOG_ERROR("%s: %s; the sound stops", m_path.c_str(), reason);
  // Only flags and the queue change here. The source belongs to the render thread, and Update
  // stops it when it sees m_failed.
  m_failed = true;
  m_playing = false;
  ClearQueue();
}

bool AudioPlayer::DecodeAvailable() {
  if (!m_open || !m_graph || m_failed) return false;
  // Only Update moves the position meanwhile, and only forwards.
  const double dropBefore = GetPosition() / m_speed;
  // Freed also when queueing throws.
  const Frame decoded(av_frame_alloc());
  const Frame filtered(av_frame_alloc());
  if (decoded == nullptr || filtered == nullptr) throw std::bad_alloc();
  // At 48000 Hz this is 30 * 48000 / 4800 = 300 frames; the minimum of 1 keeps decoding going at
  // very low rates.
  const size_t ahead = static_cast<size_t>(std::max(1.0, kAheadSeconds * m_form->sample_rate / kFrameSamples));
  bool ended = false;
  // Dropped frames do not count, so after a seek one pass runs on until enough frames past the
  // target are queued.
  while (GetQueuedFrameCount() < ahead) {
    ended = !m_reader->Next(decoded.get());
    if (ended) break;
    if (av_buffersrc_add_frame(m_bufferSource, decoded.get()) < 0) {
      // The graph takes over the frame's reference only on success; after an error it must be
      // released here before the next read.
      av_frame_unref(decoded.get());
      LOG_ERROR("Error submitting the frame to the filtergraph:");
      continue;
    }
    QueueFiltered(filtered.get(), dropBefore);
  }
  // The tempo filter holds its last samples back until the input has ended.
  if (ended && av_buffersrc_add_frame(m_bufferSource, nullptr) >= 0) QueueFiltered(filtered.get(), dropBefore);
  return true;
}

void AudioPlayer::QueueFiltered(AVFrame* filtered, double dropBefore) {
  const double timeBase = 1.0 / m_form->sample_rate;
  while (av_buffersink_get_frame(m_bufferSink, filtered) >= 0) {
    if (m_beforeQueueing) m_beforeQueueing();
    const double end = static_cast<double>(filtered->pts + filtered->nb_samples) * timeBase;
    // A frame that straddles the target is kept whole. With dropBefore at 1.25 s and 48000 Hz, the
    // frame from 1.2 to 1.3 s is queued and the one ending at 1.2 s is not.
    if (end >= dropBefore) {
      AudioFrame frame;
      frame.size = av_get_bytes_per_sample(static_cast<AVSampleFormat>(filtered->format)) *
                   filtered->ch_layout.nb_channels * filtered->nb_samples;
      // The s16 format is interleaved, so all channels lie in the first plane: a full stereo frame
      // has 2 * 2 * 4800 = 19200 bytes. The copy is made before the queue lock is taken, so Update
      // does not wait for it.
      frame.buffer.assign(filtered->data[0], filtered->data[0] + frame.size);
      frame.pts = filtered->pts;
      frame.time = filtered->best_effort_timestamp;
      std::lock_guard<std::mutex> queue(m_queueMutex);
      m_queue.push_back(std::move(frame));
    }
    av_frame_unref(filtered);
  }
}

bool AudioPlayer::BuildFilterGraph() {
  const std::string chain = FilterChain(m_speed);
  AVFilterContext* sources[1] = {nullptr};
  AVCodecContext* decoders[1] = {m_form};
  if (!MP3Utils::CreateFilterGraph(&m_graph, 1, sources, decoders, &m_bufferSink, chain.c_str())) {
    m_bufferSource = nullptr;
    m_bufferSink = nullptr;
    return false;
  }
  m_bufferSource = sources[0];
  return true;
}

bool AudioPlayer::KeepForm() {
  // Allocated without a codec and never opened; it only carries the values. Copying the layout can
  // need memory of its own, so that may fail too.
  m_form = avcodec_alloc_context3(nullptr);
  if (m_form == nullptr || av_channel_layout_copy(&m_form->ch_layout, &m_decoder->ch_layout) < 0) {
    avcodec_free_context(&m_form);
    return false;
  }
  m_form->sample_rate = m_decoder->sample_rate;
  m_form->sample_fmt = m_decoder->sample_fmt;
  m_form->time_base = m_decoder->time_base;
  return true;
}

void AudioPlayer::FreeFilterGraph() {
  avfilter_graph_free(&m_graph);
  m_bufferSource = nullptr;
  m_bufferSink = nullptr;
}

void AudioPlayer::ClearQueue() {
  std::lock_guard<std::mutex> queue(m_queueMutex);
  m_queue.clear();
}
