#pragma once
// Plays one video file at a time on the room's display. A thread of its own
// demultiplexes and decodes the file (any container and codec FFmpeg reads)
// into a queue of RGBA pictures, turned as the video track's display matrix
// says (a phone's portrait video stands upright), laid out on a 4:3 canvas
// and a queue of signed 16-bit audio frames, at most 1.5 s of pictures ahead
// of the clock.
// Each render frame Update advances the clock, shows the newest picture
// that is due and queues the due sound on the decoder's AudioSource. An
// MP4 at its end rewinds and stops on its first picture; a GIF loops. A
// packet a decoder refuses (a damaged one) is passed over, and one warning
// line naming the file says how many were, at the end of each reading of
// the file or when it is closed; the thumbnail's reading likewise.
// While a narration records or plays, an open video runs whether or not
// it was started.
//
// Core owns one (its presenter reaches the room, the narration player and
// the menus) and calls Update from the frame loop. GetThumbnail uses no
// state of the decoder.
//
// Threads: the public operations from the render thread or a host thread,
// one at a time; the decode thread runs from construction to destruction,
// waking every 10 ms. The destructor must not run on the decode thread.
//
// Locks, in this order: m_decodeLock (the FFmpeg contexts, stream facts,
// canvas, capacity, the open transition; held by Open and Close, tried
// by the decode thread, which skips a pass when it is busy), then
// m_queueLock (both queues, the decoded duration and the audio source;
// tried by Update, which never waits).
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audioframe.h"
#include "audio/mediainput.h"
#include "foundation/voxels/raster/raster.h"

class AudioSource;
class VideoPresenter;
struct AVChannelLayout;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

class MP4Decoder {
 public:
#ifndef SWIG
  static constexpr float kCanvasAspect = 4.0f / 3.0f;
  // Pictures kept ahead when the stream names no usable frame rate.
  static constexpr int kDefaultCapacity = 90;
  static constexpr float kPromptSeconds = 5.0f;
  // Packets Open reads at most for the first picture before it refuses the
  // file (the sound read meanwhile is queued: this bounds its memory).
  static constexpr uint64_t kFirstPicturePackets = 4096;
  // Sound queued at most once the first picture is: decoding pauses there.
  // The clock waits for pictures, so a file whose pictures end or stop
  // decoding before its sound (a single cover picture) would otherwise
  // queue all of its sound.
  static constexpr double kSoundAheadSeconds = 30.0;

  // Where pictures land: the canvas size and the picture's offsets on it
  // (zero or negative: minus the rows and columns of border before it).
  struct Canvas {
    int width = 0;
    int height = 0;
    float aspect = kCanvasAspect;
    int verticalOffset = 0;
    int horizontalOffset = 0;
  };
  // The 4:3 canvas around a video of that size: even sides that hold the
  // whole picture, the picture centred.
  static Canvas CanvasFor(int videoWidth, int videoHeight);
  // Pictures decoded ahead for an average frame rate numerator /
  // denominator: 1.5 s of them, kDefaultCapacity without a positive rate;
  // never more than a quarter of the memory budget holds of pictures of
  // `pictureBytes` (a lying frame rate must not fill the memory), and at
  // least one.
  static int QueueCapacity(int numerator, int denominator, uint64_t pictureBytes = 0);

  // A null presenter stands for none (no room, no narration, no menus).
  explicit MP4Decoder(std::unique_ptr<VideoPresenter> presenter);
#endif
  ~MP4Decoder();
  MP4Decoder(const MP4Decoder&) = delete;
  MP4Decoder& operator=(const MP4Decoder&) = delete;

  // Closes the open file, then opens `path`, stopped, its first picture
  // decoded (a file whose sample tables point outside it, or from which no
  // picture decodes, is refused). On failure a console line naming the
  // file and a 5 s notice say why, the decoder stays closed, false.
  bool Open(const char* path);
  // Closes the file and its decoders and empties both queues.
  void Close();
  // Starts an open video; false when none is open.
  bool Play();
  // Stops the video; always false.
  bool Stop();
  bool IsOpen() const { return m_open; }
  bool GetIsPlaying() const { return m_playing; }
  // One render frame of `seconds`: moves the clock, shows what is due.
  void Update(double seconds);
  // The first picture of the file's last video stream at the video's own
  // size, turned as its display matrix says, rows bottom-up (RGBA8); an
  // empty Raster when there is none.
  Raster GetThumbnail(const char* path) const;

  // Seconds of playback since the start of the file.
  double GetClock() const { return m_clock; }

 private:
  friend class MP4DecoderTestAccess;

  struct VideoFrame {
    Raster image;
    // Best-effort timestamp and packet duration, video stream time base.
    int64_t time = 0;
    int64_t duration = 0;
  };

  void DecodeThread();
  // Decodes until the first picture is queued; false when the file ended,
  // kFirstPicturePackets passed or memory ran out first. REQUIRES:
  // m_decodeLock held, the file open.
  bool DecodeFirstPicture();
  // One decoding pass; memory that cannot be had (or any exception) closes
  // the file. REQUIRES: m_decodeLock held.
  void DecodePassOrStop();
  // Closes the file with a console line naming it and `reason`. REQUIRES:
  // m_decodeLock held.
  void StopDecoding(const char* reason);
  // One decoding pass. REQUIRES: m_decodeLock held.
  void DecodeFrames();
  // Decodes one video packet into the queue; false (a packet the decoder
  // refused, counted in m_passedOver) ends the pass.
  bool DecodeVideoPacket(const AVPacket* packet);
  // Decodes one audio packet into the queue; false as for a video packet.
  bool DecodeAudioPacket(const AVPacket* packet);
  // At the end of the file: drains the decoders once, later rewinds.
  void HandleEndOfFile();
  void Rewind();
  void QueueVideoFrame(const AVFrame* frame);
  void QueueAudioFrame(const AVFrame* frame);
  // The picture turned by `quarterTurns` (PictureTurn) and bottom-up on
  // the canvas, the border transparent black; an empty Raster for a picture
  // larger than the canvas holds. `scratch` is the scaler's padded picture,
  // kept for the next call.
  static Raster ConvertFrameToRaster(const AVFrame* frame, const Canvas& canvas, int quarterTurns,
                                     SwsContext* scaler, std::vector<uint8_t>& scratch);
  // GetThumbnail's work; may throw std::bad_alloc.
  static Raster DecodeThumbnail(const std::string& path);
  // The newest due picture, removing every due one. REQUIRES: m_queueLock.
  bool TakeDueVideoFrame(double clock, Raster& picture);
  // Queues the due audio on the source. REQUIRES: m_queueLock held.
  void QueueDueAudio(double clock);
  bool Advances() const;
  bool SoundQueueFull() const;

  // Open's steps. REQUIRES: m_decodeLock held.
  bool OpenFile(const char* path);
  bool FindStreams();
  bool OpenVideoDecoder();
  bool OpenAudio();
  // The resampler from frames of that layout and sample format to signed
  // 16-bit of `outputChannels`, at `rate` both sides; false when it
  // cannot be made. REQUIRES: m_decodeLock held.
  bool MakeResampler(const AVChannelLayout& decoded, int format, int rate, int outputChannels);
  // A console line naming the file and a notice; false.
  bool Fail(const std::string& message);
  // Frees every FFmpeg object of the open file. REQUIRES: m_decodeLock.
  void ReleaseFile();
  void ClearQueues();

  std::unique_ptr<VideoPresenter> m_presenter;

  std::mutex m_queueLock;
  std::deque<VideoFrame> m_videoQueue;  // guarded by m_queueLock
  std::deque<AudioFrame> m_audioQueue;  // guarded by m_queueLock
  // Sum of the durations of the pictures decoded since the start of the
  // file, video time base. Guarded by m_queueLock.
  int64_t m_decodedDuration = 0;
  // Replaced by each Open of a file with sound. Guarded by m_queueLock.
  std::shared_ptr<AudioSource> m_audioSource;
  // Read without the lock by Update, which must not wait for it.
  std::atomic<size_t> m_videoQueued{0};
  // Bytes of m_audioQueue; changed under m_queueLock, read without it by
  // the decode thread.
  std::atomic<size_t> m_soundQueuedBytes{0};

  std::mutex m_decodeLock;
  // Guarded by m_decodeLock.
  Canvas m_canvas;
  // The turn the video track's display matrix asks for (PictureTurn).
  int m_quarterTurns = 0;
  int m_capacity = kDefaultCapacity;
  MediaInput m_input;
  std::string m_path;
  AVCodecContext* m_audioDecoder = nullptr;
  AVCodecContext* m_videoDecoder = nullptr;
  SwsContext* m_scaler = nullptr;
  std::vector<uint8_t> m_scratch;
  SwrContext* m_resampler = nullptr;
  // What the resampler takes: frames of this many channels (0: none) in
  // this sample format.
  int m_resamplerChannels = 0;
  int m_resamplerFormat = -1;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  int m_audioStream = -1;
  int m_videoStream = -1;
  // The decoders were told the input ended (they then give up the
  // pictures and sound they held back).
  bool m_drained = false;
  // Packets asked of the demuxer since construction.
  uint64_t m_packetsRead = 0;
  // Packets the decoders refused (or could not give frames of) in this
  // reading of the file, reported in one line at its end or on release.
  uint64_t m_passedOver = 0;
  // Open looks for the first picture: the sound queue takes what comes.
  bool m_findingFirstPicture = false;
  bool m_loops = false;

  // Stream facts Update reads: seconds per time-base tick, the sound's
  // rate and channels as queued (1 or 2).
  std::atomic<double> m_videoTick{0.0};
  std::atomic<double> m_audioTick{0.0};
  std::atomic<int> m_sampleRate{0};
  std::atomic<int> m_outputChannels{0};

  std::atomic<double> m_clock{0.0};
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_playing{false};
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_rewindRequested{false};
  std::atomic<bool> m_endOfFile{false};

  std::thread m_thread;
};
