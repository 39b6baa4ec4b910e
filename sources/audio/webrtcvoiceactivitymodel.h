#pragma once
// The voice-activity detector's speech model that needs no Python: the
// voice detection of Debian's WebRTC audio processing library, run on each
// 10 ms frame of the recording resampled to 16 kHz. A frame is voiced when
// the library says so and it is louder than a faint hiss (the library alone
// takes steady noise of any level for voice, and keeps saying so for a while
// after speech). A recording holds speech when at least five frames in a row
// (50 ms) are voiced, the shortest stretch the Silero model is asked to find.
//
// The detector uses it when no other model is registered, or when the
// registered one cannot be imported. Render thread (HasSpeech), like the
// detector; the library's state carries from one call to the next, as the
// recordings follow each other.
#include <memory>
#include <string>

#include "audio/voiceactivitymodel.h"

namespace webrtc {
class AudioProcessing;
}

class WebRtcVoiceActivityModel : public VoiceActivityModel {
 public:
  static constexpr int kRate = 16000;
  static constexpr int kFrameSamples = kRate / 100;
  static constexpr int kVoicedFramesForSpeech = 5;
  // Root mean square of the quietest frame taken for speech (about -44 dBFS).
  static constexpr double kQuietestSpeech = 200.0;

  WebRtcVoiceActivityModel();
  ~WebRtcVoiceActivityModel() override;
  WebRtcVoiceActivityModel(const WebRtcVoiceActivityModel&) = delete;
  WebRtcVoiceActivityModel& operator=(const WebRtcVoiceActivityModel&) = delete;

  // Nothing to import: the library is linked.
  bool Import() override { return true; }
  // False when the library refuses to start its voice detection.
  bool Load() override;
  // False also for a file that is no 16-bit mono wave file.
  bool HasSpeech(const std::string& wavePath) override;
  // The same for samples at `rate` Hz.
  bool HasSpeech(const int16_t* samples, size_t count, int rate);

 private:
  std::unique_ptr<webrtc::AudioProcessing> m_processing;
};
