#pragma once
// An OpenAL loopback device and its context, current for the object's
// lifetime: the mix is rendered on demand into memory, so tests hear
// exactly what would reach the loudspeakers, at any pace, without sound
// hardware. Mono signed 16-bit output.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <AL/alc.h>

namespace audio_fixtures {

class OpenALLoopback {
 public:
  explicit OpenALLoopback(int rate = 48000);
  ~OpenALLoopback();
  OpenALLoopback(const OpenALLoopback&) = delete;
  OpenALLoopback& operator=(const OpenALLoopback&) = delete;

  bool Valid() const { return m_context != nullptr; }
  // Mixes the next `samples` samples and appends them to Output().
  void Render(int samples);
  const std::vector<int16_t>& Output() const { return m_output; }
  ALCdevice* Device() const { return m_device; }

 private:
  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  std::vector<int16_t> m_output;
};

// Index of the first and one past the last sample louder than `threshold`
// (both 0 when none is).
std::pair<size_t, size_t> SoundSpan(const std::vector<int16_t>& samples, int threshold = 200);

}  // namespace audio_fixtures
