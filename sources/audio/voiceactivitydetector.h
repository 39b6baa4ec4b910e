#pragma once
// Tells whether the microphone hears speech. A wave writer that collects
// every captured block and, at most every 0.3 s of capture time, writes
// what it collected to "VAD.wav" in the user's private audio folder and asks
// the speech model about that file. The audio scene makes one (in torch
// mode), feeds it every block and reports its flag.
//
// The model is imported on a task worker as soon as the detector exists and
// loaded on the render thread by the task's completion; until then, and for
// ever when either fails, every answer is false. The detector of the
// registered factory falls back on WebRTC's voice detection
// (WebRtcVoiceActivityModel) when no factory is set or its model cannot be
// imported, so it hears speech wherever the engine runs. The import task shares the
// model with the detector, so a detector may go while its task still runs.
//
// Threads: Detect and the flag on the render thread. The last detection
// time is one value for the whole process (render thread only).
#include <atomic>
#include <functional>
#include <memory>

#include "audio/wavewriter.h"

class VoiceActivityModel;

class VoiceActivityDetector : public WaveWriter {
 public:
  using ModelFactory = std::function<std::unique_ptr<VoiceActivityModel>()>;

  // The model of the registered factory, WebRTC's as the fallback.
  VoiceActivityDetector();
  // `fallback` (may be null) replaces `model` when that is null or cannot
  // be imported; its own import runs in the completion, on the render
  // thread, so it must be quick.
  explicit VoiceActivityDetector(std::unique_ptr<VoiceActivityModel> model,
                                 std::unique_ptr<VoiceActivityModel> fallback = nullptr);
  ~VoiceActivityDetector() override;
  VoiceActivityDetector(const VoiceActivityDetector&) = delete;
  VoiceActivityDetector& operator=(const VoiceActivityDetector&) = delete;

  // One captured block (2708 bytes) taken at capture time `time` seconds.
  void Detect(const void* block, float time);
  bool GetIsVoiceDetected() const { return m_voiceDetected; }
  bool IsLoading() const;

  // The model maker new default-made detectors use; set by the Python
  // module.
  static void SetModelFactory(ModelFactory factory);
  static bool HasModelFactory();
  // Capture seconds of the last detection of any detector (0 at start).
  static double GetLastDetectionTime();
  static void SetLastDetectionTime(double seconds);

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  bool m_busy = false;
  bool m_voiceDetected = false;
};
