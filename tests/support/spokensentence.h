#pragma once
// Real speech for the speech-to-text tests and bench: Debian's espeak-ng
// says a sentence (120 words a minute unless asked) and sox makes it mono
// 16-bit (16 kHz unless asked), its dither seeded alike on every run so
// that a sentence gives the same samples each time; the scripted
// microphone hands the samples to a wave writer in the audio scene's
// blocks. The sentence must not hold a single quote.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audiobuffer.h"
#include "audio/wavewriter.h"
#include "support/tempfolder.h"

namespace testing_support {

constexpr uint32_t kSpokenSampleRate = 16000;

// The samples of `sentence` in `voice` ("en", "en-us", "en-us+m3") at
// `wordsPerMinute`, sampled at `rate` Hz; empty when either tool fails.
// Scratch files go to `folder`.
inline std::vector<int16_t> SpokenSentence(const TempFolder& folder, const std::string& voice,
                                           const std::string& sentence, int wordsPerMinute = 120,
                                           uint32_t rate = kSpokenSampleRate) {
  const std::string wave = (folder / "spoken.wav").string();
  const std::string pcm = (folder / "spoken.raw").string();
  const std::string command = "/usr/bin/espeak-ng -v " + voice + " -s " + std::to_string(wordsPerMinute) + " -w " +
                              wave + " '" + sentence + "' && /usr/bin/sox -R " + wave + " -r " +
                              std::to_string(rate) + " -c 1 -b 16 -e signed-integer -t raw " + pcm;
  if (std::system(command.c_str()) != 0) return {};
  const std::string bytes = folder.ReadFile("spoken.raw");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// A wave writer holding `samples` in blocks, as the microphone fills it.
// The header's rate is the capture rate when the writer starts.
inline WaveWriter MicrophoneRecording(const std::vector<int16_t>& samples) {
  WaveWriter writer;
  writer.Start();
  for (size_t at = 0; at < samples.size(); at += AudioBuffer::kSamples) {
    const size_t count = std::min<size_t>(AudioBuffer::kSamples, samples.size() - at);
    writer.AppendSamples(samples.data() + at, static_cast<int>(count * 2));
  }
  writer.Stop();
  return writer;
}

}  // namespace testing_support
