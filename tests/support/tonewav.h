#pragma once
// A 16-bit PCM WAV file of a 440 Hz tone, in memory, for audio tracks: the
// same samples on every channel, in a plain format chunk that names no
// channel layout (as recorders write files of many channels).
#include <cmath>
#include <cstdint>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

namespace testing_support {

inline NQ::FileHandle ToneWav(int sampleRate, double seconds, uint16_t channels = 1) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  const uint32_t samples = static_cast<uint32_t>(sampleRate * seconds);
  const uint32_t frameBytes = 2u * channels;
  const uint32_t dataBytes = samples * frameBytes;
  file.Write("RIFF", 4);
  file.WriteUInt(36 + dataBytes);
  file.Write("WAVEfmt ", 8);
  file.WriteUInt(16);
  file.WriteUInt16(1);
  file.WriteUInt16(channels);
  file.WriteUInt(static_cast<uint32_t>(sampleRate));
  file.WriteUInt(static_cast<uint32_t>(sampleRate) * frameBytes);
  file.WriteUInt16(static_cast<uint16_t>(frameBytes));
  file.WriteUInt16(16);
  file.Write("data", 4);
  file.WriteUInt(dataBytes);
  for (uint32_t i = 0; i < samples; ++i) {
    const auto sample = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / sampleRate));
    for (uint16_t channel = 0; channel < channels; ++channel) file.WriteInt16(sample);
  }
  file.Seek(0);
  return file;
}

}  // namespace testing_support
