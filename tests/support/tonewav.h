#pragma once
// A mono 16-bit PCM WAV file of a 440 Hz tone, in memory, for audio tracks.
#include <cmath>
#include <cstdint>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

namespace testing_support {

inline NQ::FileHandle ToneWav(int sampleRate, double seconds) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  const uint32_t samples = static_cast<uint32_t>(sampleRate * seconds);
  const uint32_t dataBytes = samples * 2;
  file.Write("RIFF", 4);
  file.WriteUInt(36 + dataBytes);
  file.Write("WAVEfmt ", 8);
  file.WriteUInt(16);
  file.WriteUInt16(1);
  file.WriteUInt16(1);
  file.WriteUInt(static_cast<uint32_t>(sampleRate));
  file.WriteUInt(static_cast<uint32_t>(sampleRate * 2));
  file.WriteUInt16(2);
  file.WriteUInt16(16);
  file.Write("data", 4);
  file.WriteUInt(dataBytes);
  for (uint32_t i = 0; i < samples; ++i) {
    file.WriteInt16(static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / sampleRate)));
  }
  file.Seek(0);
  return file;
}

}  // namespace testing_support
