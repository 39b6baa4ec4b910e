/*
 * Renders OpenAL's mix into memory. The constructor opens a loopback device and makes its context
 * current, each Render call appends mono 16-bit samples to m_output, and SoundSpan finds the loud
 * part of such a buffer. If the device or context cannot be made, Valid() is false.
 */
#include "audio/openalloopback.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <utility>

namespace audio_fixtures {

OpenALLoopback::OpenALLoopback(int rate) {
  m_device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!m_device) return;
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, rate, 0};
  m_context = alcCreateContext(m_device, attributes);
  if (m_context) alcMakeContextCurrent(m_context);
}

OpenALLoopback::~OpenALLoopback() {
  if (m_context) {
    // A context must not be current when it is destroyed, and the device can only be closed after
    // its contexts are gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
  }
  if (m_device) alcCloseDevice(m_device);
}

void OpenALLoopback::Render(int samples) {
  static const auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  const size_t at = m_output.size();
  // Growing may move the buffer, so the write position is kept as an index and turned into a
  // pointer afterwards.
  m_output.resize(at + static_cast<size_t>(samples));
  render(m_device, m_output.data() + at, samples);
}

// With threshold 200, {0, 300, -250, 10} gives {1, 3}; quiet samples between loud ones stay inside
// the span.
std::pair<size_t, size_t> SoundSpan(const std::vector<int16_t>& samples, int threshold) {
  size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) <= threshold) ++first;
  if (first == samples.size()) return {0, 0};
  size_t last = samples.size();
  while (last > first && std::abs(samples[last - 1]) <= threshold) --last;
  return {first, last};
}

}  // namespace audio_fixtures
