#pragma once
// One decoded and filtered frame of interleaved signed 16-bit little-endian
// samples, as the audio player (and the video decoder) queue them.
#include <cstdint>
#include <vector>

struct AudioFrame {
  std::vector<uint8_t> buffer;
  // Bytes of samples: bytes per sample x channels x samples.
  int32_t size = 0;
  // Presentation timestamp in the producer's time base (for the player:
  // the filter graph's output, one over the sample rate, tempo-scaled).
  int64_t pts = 0;
  // Best-effort timestamp, kept with the frame.
  int64_t time = 0;
};
