#pragma once
// KeyFrameCaptureReceiver: the receiver that writes an MP4 video. Frames
// pushed by the capture manager become stream 0 (H.264, or HEVC for the
// 360-degree and stereo modes of the setting "videoCaptureMode"; YUV 4:2:0
// at the setting "captureFrameRate", its declared bit rate the setting
// "captureBitRateMbps" held to 1000 Mbps, or the encoder's own for a rate
// that is not a positive number), audio blocks pushed by the audio
// system stream 1 (AAC-LC, mono, at the sample rate given). The video has
// a fixed frame rate: each frame pushed, empty ones included, is one video
// frame's time, so the capture timeline follows GetNextFrameTime whatever
// the real frame rate.
//
// The video's sides are even (the 4:2:0 colour planes take a sample for
// each 2 x 2 pixels): an odd width or height asked for gets one pixel
// more, and GetSize answers the size the frames must have. A size the
// encoders cannot take (a side below 1, below 16 for HEVC, or more pixels
// than FFmpeg allows in a picture) fails the set-up, naming the size.
//
// The file is `path` + ".mp4", written as `path` + ".mp4.part" beside it
// and given its name once finished whole (FinishFile): a video that fails
// leaves an earlier file of that name as it was, and one a crash cut off
// is not taken for a video. Its folder's name becomes a folder of the
// user's video folder when it is not "Velquor" (the video folder's own
// name) and does not exist there yet; a folder that cannot be made is
// logged, and is why the file could not be opened.
//
// A set-up step that fails is reported (VQASSERT) and leaves the receiver
// done: later frames and audio are dropped. So does a write the file
// refuses (a full disk), logged once with its cause. The file is finished
// by FinishFile, or when the last shared pointer goes: both encoders are
// drained first, so every frame and sample pushed reaches the file. A file
// that got no picture, or could not be written whole, is not kept:
// FinishFile removes it and says why (logged when the receiver goes
// unfinished). While both streams run the muxer
// interleaves them; once one stops (the sound ends early, or never comes)
// the other is written after at most a second of it was held.
//
// Thread: render thread (construction in the recording's start, frames in
// the manager's draw, audio in the audio system's update); no locks. The
// colour conversion inside PushFrame runs in slices on the scaler's own
// threads, which are done when it returns.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capturereciever.h"

class KeyFrameCaptureReceiver : public CaptureReciever {
 public:
  // Frames a video waits for a narrator's avatar at most (about ten seconds
  // of a desktop's frames).
  static constexpr int32_t kMaxAvatarWaits = 600;
  // Seconds, from the first frame that waited, during which frames wait
  // for the opened projects' views to stream in.
  static constexpr int32_t kMaxStreamWaitSeconds = 20;
  // `endTimeMs` ends the video (IsDone) once more frames than end time x
  // frame rate were pushed, empty ones included.
  KeyFrameCaptureReceiver(const std::string& path, glm::ivec2 size, int32_t sampleRate, int32_t endTimeMs,
                          Core* core);
  ~KeyFrameCaptureReceiver() override;
  KeyFrameCaptureReceiver(const KeyFrameCaptureReceiver&) = delete;
  KeyFrameCaptureReceiver& operator=(const KeyFrameCaptureReceiver&) = delete;

  void Update(float /*dt*/) override {}
  // An 8-bit RGB frame of the video's size; an empty frame counts as
  // skipped (its time passes, no picture is added). A frame of another
  // size or type is logged and skipped.
  void PushFrame(Raster frame) override;
  // Mono signed 16-bit samples at the given rate, in blocks of any size;
  // samples short of a whole encoder frame wait for the next block.
  void PushAudioBuffer(const uint8_t* bytes, int32_t count) override;
  // False while the opened projects still load meshes, while a playing
  // narration's narrator has an avatar URL whose model has not loaded yet
  // (for at most kMaxAvatarWaits frames), or while a project is opening or
  // an opened volume has blocks its view needs missing or on their way
  // (for kMaxStreamWaitSeconds from the first such wait): the video waits,
  // so its frames show what they film.
  bool IsFrameNeeded() override;
  // Past the end time, or after a failed set-up or a refused write.
  bool IsDone() override;
  bool IsOffscreen() override { return true; }
  glm::ivec2 GetSize() override { return m_size; }
  bool IsAlphaNeeded() override { return false; }
  float GetNextFrameTime() override;
  void SetEndTime(int32_t endSeconds) override;
  float GetFOV() override { return 75.0f; }
  // path + ".mp4" (its first 1023 characters: the name the file gets).
  std::string GetFilePath() override;
  // Finishes the file (once; later calls only answer again). Why there is
  // no video: the set-up step that failed (with the file's refusal when it
  // was the file's), the write the file refused
  // (a packet, the file's end or its close) and its cause, or no picture
  // among the frames (none captured, every one empty or of another size, none
  // encoded), or the finished video not taking its name. What this
  // receiver wrote is removed then. Empty when the file holds the video.
  std::string FinishFile() override;

  // Whether a video mode's frames are encoded as HEVC (else H.264).
  static bool UsesHevc(const std::string& videoCaptureMode);

  // Seconds; 2^31 is no end.
  float GetEndTime() const { return m_endTime; }
  int32_t GetFramesWritten() const { return m_framesWritten; }
  int32_t GetFramesSkipped() const { return m_framesSkipped; }
  // Bytes of audio waiting for a whole encoder frame.
  int32_t GetCarryOverBytes() const { return m_carryOverCount; }
  // Bytes of encoded packets the muxer holds back to interleave the
  // streams (those handed to it less those in the file; the H.264 start
  // codes it rewrites may shift this by a few bytes a frame).
  int64_t GetBytesHeldForInterleaving() const;
  // False once a set-up step failed.
  bool IsSetUp() const { return !m_failed; }

 private:
  struct Encoding;

  void MakeVideoFolders(const std::string& path);
  bool SetUp(const std::string& file, int32_t sampleRate);
  bool IsEncodableSize();
  bool OpenVideoEncoder();
  bool OpenAudioEncoder(int32_t sampleRate);
  bool OpenFileAndConverters(const std::string& file, int32_t sampleRate);
  bool OpenColourConverter();
  // The raster into the video frame; false when it could not be converted.
  bool ConvertFrame(Raster& frame);
  // Encodes the whole encoder frames at the start of `bytes`; the count of
  // bytes used.
  int32_t EncodeAudioFrames(const uint8_t* bytes, int32_t count);
  void EncodeAudioFrame(const uint8_t* bytes, int32_t frameBytes);
  void WriteVideoPackets();
  void WritePacket();
  // Keeps the cause of a failed write (`result` below 0), once, and logs it.
  void KeepWriteError(int result);
  void WriteAudioPackets();
  void Finish();
  // Why the finished file holds no video; empty when it does.
  std::string FileProblem() const;
  std::string WritingPath() const;
  std::string NoPictureReason() const;
  bool IsAwaitingNarratorAvatar();
  bool IsAwaitingStreamedView();

  std::unique_ptr<Encoding> m_encoding;
  Core* m_core;
  std::string m_file;
  // What the set-up was doing; the step that failed once it failed.
  const char* m_setUpStep = "checking the video size";
  glm::ivec2 m_size;
  int32_t m_sampleRate;
  int32_t m_framesWritten = 0;
  int32_t m_framesSkipped = 0;
  // Frames skipped because of their size or type.
  int32_t m_framesRefused = 0;
  int64_t m_samplesConverted = 0;
  float m_endTime;
  std::vector<uint8_t> m_carryOver;
  int32_t m_carryOverCount = 0;
  bool m_failed = false;
  // Why a folder of the video could not be made; empty when all are there.
  std::string m_folderProblem;
  // The cause of the first write the file refused (its opening, its
  // header, a packet, its end or its close); empty while none was.
  std::string m_writeError;
  bool m_finished = false;
  // The file being written was made by this receiver and not yet
  // finished (given its name, or removed).
  bool m_fileCreated = false;
  bool m_frameRefusalLogged = false;
  int32_t m_avatarWaits = 0;
  // Set at the first wait for the stream; no wait once it has passed.
  std::optional<std::chrono::steady_clock::time_point> m_streamWaitEnd;
  bool m_streamWaitGivenUp = false;
};
