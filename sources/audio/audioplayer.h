#pragma once
// Plays one audio file at a time (a narration's audio track, anything FFmpeg
// reads) through an OpenAL streaming source, at a tempo from 0.5 to 2 (and
// beyond, as far as the tempo filter goes) without changing its pitch.
//
// A decode thread of the player's own decodes and filters the file into a
// queue of 4800-sample frames from each Open or Seek, kAheadSeconds of
// sound at most ahead of what the source took (a small compressed file can
// hold hours of sound, which decoded would not fit in memory); the
// render thread advances the play position in Update and hands every frame
// whose time has come to the source and to the capture sink (so a video
// being captured gets the same sound). The narration player drives it.
//
// Memory the decode thread cannot have (or any exception it meets) stops
// the sound rather than the process: a console line names the file, the
// queue empties, the player stops and HasFailed says so until the next
// Open or Close; the file stays open for its owner to close.
//
// Threads: every public operation on the render thread; the decode thread
// only tries the file lock (a held lock costs it one 10 ms pass).
// Locks: m_fileMutex guards the demuxer, decoder, filter graph, stream
// index and open flag; m_queueMutex guards the queue and the position. The
// decode thread appends only while holding the file lock, so the render
// thread may empty the queue holding just the file lock. Never both at once
// except file then queue.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/audioframe.h"

#ifndef SWIG
struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
#endif
class AudioCaptureSink;
class AudioSource;
class DecodedFrameReader;

class AudioPlayer {
 public:
  // Starts the decode thread and makes a source in the current OpenAL
  // context. `capture` (may be null) outlives the player.
#ifndef SWIG
  static constexpr double kAheadSeconds = 30.0;
  static constexpr int kFrameSamples = 4800;
#endif

  explicit AudioPlayer(AudioCaptureSink* capture = nullptr);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Opens the file and builds its filter graph at the current speed; the
  // position goes to 0 and the source is new. False, closed and not
  // playing, when the file or its graph cannot be set up.
  bool Open(const char* path);
  // Releases the file; always empties the queue.
  void Close();
  // Does nothing once decoding failed.
  void Play();
  void Pause();
  bool IsPlaying() const { return m_playing; }
  bool IsOpen() const { return m_open; }
  // Decoding ran out of memory or failed: the sound stopped.
  bool HasFailed() const { return m_failed; }
  // Decodes again from the start, dropping what ends before `seconds`.
  bool Seek(double seconds);
  // Refilters the rest of the file at the new tempo from the position; a
  // tempo the filter refuses keeps the old one.
  void SetSpeed(float speed);
  double GetSpeed() const { return m_speed; }
  // Media seconds played.
  double GetPosition() const;
  void SetVolume(float gain);
  // The open file's rate as it opened, else the capture sample rate.
  int GetSampleRate() const;
  // A new source in the current context (after the context was replaced).
  void ResetSource();
  // Advances by dt seconds and queues due frames. A due frame that finds
  // every buffer queued waits for the next update.
  void Update(double dt);

  size_t GetQueuedFrameCount() const;
  AudioSource* GetSource() const { return m_source.get(); }

  // "atempo=<speed, %f>,aformat=sample_fmts=s16:channel_layouts=mono|stereo,asetnsamples=n=4800:p=0"
  static std::string FilterChain(double speed);

 private:
  friend class AudioPlayerTestAccess;

  void DecodeThread();
  // One decoding pass; a failure stops the sound. REQUIRES: m_fileMutex.
  void DecodePassOrStop();
  // Empties the queue and stops; HasFailed from now on. REQUIRES:
  // m_fileMutex held.
  void StopDecoding(const char* reason);
  // Decodes until kAheadSeconds are queued or the file ends. REQUIRES:
  // m_fileMutex held. False when no file is open.
  bool DecodeAvailable();
  // Moves every frame the sink has ready into the queue, except those that
  // end before `dropBefore` seconds (tempo-scaled). REQUIRES: m_fileMutex held.
  void QueueFiltered(AVFrame* filtered, double dropBefore);
  // m_form from the just opened decoder; false when memory ran out.
  // REQUIRES: m_fileMutex held.
  bool KeepForm();
  // REQUIRES: m_fileMutex held.
  bool BuildFilterGraph();
  void FreeFilterGraph();
  void ClearQueue();
  // REQUIRES: m_fileMutex held.
  bool SeekLocked(double seconds);

  AudioCaptureSink* m_capture;
  std::deque<AudioFrame> m_queue;
  double m_position = 0.0;
  double m_speed = 1.0;
  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_decoder = nullptr;
  // The decoder's rate, sample format and layout as the file opened: the
  // sound's form from source to queue. The decoder's own context follows
  // each frame it decodes (a stream that changes its rate or channels
  // partway), so graphs, readers and the queue's rate are not taken from it
  // after Open. Written by Open and Close under m_fileMutex only.
  AVCodecContext* m_form = nullptr;
  AVFilterGraph* m_graph = nullptr;
  AVFilterContext* m_bufferSource = nullptr;
  AVFilterContext* m_bufferSink = nullptr;
  int m_audioStreamIndex = -1;
  // Reads the file across decoding passes, from each Open or Seek, so that
  // the packets it passes over are counted (and reported) once per reading.
  // Guarded by m_fileMutex.
  std::unique_ptr<DecodedFrameReader> m_reader;
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_playing{false};
  std::atomic<bool> m_failed{false};
  // The open file's path, for the console. Guarded by m_fileMutex.
  std::string m_path;
  // Runs before each frame is queued: empty, except in tests that make
  // queueing fail. Guarded by m_fileMutex.
  std::function<void()> m_beforeQueueing;
  std::atomic<bool> m_running{true};
  std::unique_ptr<AudioSource> m_source;
  std::thread m_decodeThread;
  mutable std::mutex m_queueMutex;
  std::mutex m_fileMutex;
};
