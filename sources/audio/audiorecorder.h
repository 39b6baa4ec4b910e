#pragma once
// Encodes microphone audio into a ".wav" or ".mp3" file with FFmpeg. It
// does not capture: while it records (state 1) the audio scene hands it
// every captured block of 1354 mono 16-bit samples. The voice-recorder tool
// starts clips with StartRecording and lists them; the narration player
// records its tracks with Start. Core owns one.
//
// Encoder: signed 16-bit (planar for MP3: the same bytes for one channel),
// mono, 48000 Hz whatever rate the blocks were captured at, 768000 bit/s;
// the container and codec follow the extension.
//
// A write the disk refuses (a full disk) is logged once, naming the file
// and the cause; the recording then writes no more and Stop answers false.
//
// Render thread only. No lock.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifndef SWIG
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
#endif

class AudioRecorder {
 public:
  enum State : int32_t { Idle = 0, Recording = 1 };

  AudioRecorder() = default;
  // Ends a recording still running.
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Records into `basePath` + ".wav" (format 1) or + ".mp3" (any other).
  // False when already recording (the running recording goes on) or when
  // the output cannot be set up: the half-made file is removed and the
  // recorder stays idle.
  bool Start(const std::string& basePath, int format);
  // A clip named by the date and time, as ".mp3", in the recording folder:
  // a date-time folder in the UserMusic location fixed by the first clip
  // and kept for the recorder's life.
  bool StartRecording();
  // Interleaved mono signed 16-bit samples, cut into encoder frames.
  void EncodeSamples(const void* samples, int bytes);
  // Flushes and closes the file. Only while recording. False when the file
  // is not whole: a write or its close failed (logged).
  bool Stop();
  // The entries of the recording folder; empty before the first clip.
  std::vector<std::string> GetRecordedFiles() const;

  int32_t GetState() const { return m_state; }
  const std::string& GetRecordingFolder() const { return m_recordingFolder; }
  // The voice-recorder tool's flags; the recorder never changes them.
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
  void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }
  int64_t GetSamplesWritten() const { return m_samplesWritten; }
  // Frames sent to the encoder since Start.
  int64_t GetFramesEncoded() const { return m_framesEncoded; }

 private:
  // Sends one frame and writes the packet it yields.
  void EncodeChunk(const uint8_t* chunk, int bytes);

  AVFormatContext* m_avFormatContext = nullptr;
  AVCodecContext* m_encoder = nullptr;
  AVFrame* m_audioFrame = nullptr;
  std::string m_path;
  bool m_writeFailed = false;
  int64_t m_samplesWritten = 0;
  int64_t m_lastWrittenDts = -1;
  int64_t m_framesEncoded = 0;
  int32_t m_state = Idle;
  std::string m_recordingFolder;
  std::pair<bool, bool> m_menusDirty{false, false};
};
