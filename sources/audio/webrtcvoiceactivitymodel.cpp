/*
 * Decides whether a recording holds speech by running the WebRTC voice detection over it in short
 * frames. A wave file is read whole, its header checked and its samples passed to the overload
 * that takes raw samples, which resamples them and counts voiced frames in a row. Load must come
 * first: until it has created the library object, the answer is false.
 */
#include "audio/webrtcvoiceactivitymodel.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/wavewriter.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// The cast to unsigned keeps a byte of 0x80 or more from being sign-extended: 80 BB 00 00 gives
// 48000.
uint32_t LittleEndian32(const char* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

// Linear interpolation to `rate` Hz; the samples as they are at that rate.
std::vector<int16_t> Resampled(const int16_t* samples, size_t count, int from, int to) {
  if (from == to) return std::vector<int16_t>(samples, samples + count);
  // The caller must rule out a count of 0, for which `count - 1` below would wrap, and a `from` of
  // 0. The length scales with the rates: 480 samples at 48000 Hz become 160 at 16000.
  const size_t out = count * static_cast<size_t>(to) / static_cast<size_t>(from);
  std::vector<int16_t> resampled(out);
  for (size_t i = 0; i < out; ++i) {
    // From 8000 to 16000 Hz, output 3 lies at 1.5, halfway between samples 1 and 2. At the end
    // `right` stays on the last sample.
    const double at = static_cast<double>(i) * from / to;
    const size_t left = std::min(static_cast<size_t>(at), count - 1);
    const size_t right = std::min(left + 1, count - 1);
    const double weight = at - static_cast<double>(left);
    resampled[i] = static_cast<int16_t>(samples[left] * (1.0 - weight) + samples[right] * weight);
  }
  return resampled;
}

// `count` must be above 0, as it divides the sum; the caller passes the fixed frame length.
double RootMeanSquare(const int16_t* samples, int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / count);
}

}  // namespace

WebRtcVoiceActivityModel::WebRtcVoiceActivityModel() = default;
WebRtcVoiceActivityModel::~WebRtcVoiceActivityModel() = default;

bool WebRtcVoiceActivityModel::Load() {
  m_processing.reset(webrtc::AudioProcessing::Create());
  if (!m_processing) return false;
  webrtc::VoiceDetection* detection = m_processing->voice_detection();
  return detection->Enable(true) == webrtc::AudioProcessing::kNoError &&
         detection->set_likelihood(webrtc::VoiceDetection::kModerateLikelihood) == webrtc::AudioProcessing::kNoError;
}

bool WebRtcVoiceActivityModel::HasSpeech(const std::string& wavePath) {
  std::ifstream in(wavePath, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The canonical header the wave writer writes: mono, 16 bits, data at 44.
  if (bytes.size() < WaveWriter::kHeaderBytes || bytes.compare(0, 4, "RIFF") != 0 ||
      bytes[22] != 1 || bytes[34] != 16) {
    LOG_WARNING("Voice detection: %s is no 16-bit mono wave file", wavePath.c_str());
    return false;
  }
  const int rate = static_cast<int>(LittleEndian32(bytes.data() + 24));
  // An odd last byte is dropped, and a header with nothing after it gives 0 samples, hence no
  // speech.
  std::vector<int16_t> samples((bytes.size() - WaveWriter::kHeaderBytes) / 2);
  std::memcpy(samples.data(), bytes.data() + WaveWriter::kHeaderBytes, samples.size() * 2);
  return HasSpeech(samples.data(), samples.size(), rate);
}

bool WebRtcVoiceActivityModel::HasSpeech(const int16_t* samples, size_t count, int rate) {
  if (!m_processing || count == 0 || rate <= 0) return false;
  const std::vector<int16_t> audio = Resampled(samples, count, rate, kRate);
  webrtc::AudioFrame frame;
  frame.sample_rate_hz_ = kRate;
  frame.num_channels_ = 1;
  frame.samples_per_channel_ = kFrameSamples;
  int voicedInARow = 0;
  // Whole frames only: of 1000 samples, six frames of 160 are examined and the last 40 are left
  // out.
  for (size_t at = 0; at + kFrameSamples <= audio.size(); at += kFrameSamples) {
    std::copy(audio.begin() + static_cast<std::ptrdiff_t>(at),
              audio.begin() + static_cast<std::ptrdiff_t>(at + kFrameSamples), frame.data_);
    if (m_processing->ProcessStream(&frame) != webrtc::AudioProcessing::kNoError) return false;
    const bool voiced = m_processing->voice_detection()->stream_has_voice() &&
                        RootMeanSquare(frame.data_, kFrameSamples) >= kQuietestSpeech;
    // One unvoiced frame starts the count again, so four voiced frames, a gap and four more are
    // not speech.
    voicedInARow = voiced ? voicedInARow + 1 : 0;
    if (voicedInARow >= kVoicedFramesForSpeech) return true;
  }
  return false;
}
