#pragma once
// One block of voice: 1354 signed 16-bit mono samples (2708 bytes) and the
// scene time in seconds of the frame that captured it. The unit of
// microphone capture, of each multiplayer slot's voice and of the wave
// writer's list. The audio scene calls it AudioScene::AudioBuffer.
#include <array>
#include <cstddef>
#include <cstdint>

struct AudioBuffer {
  static constexpr int kSamples = 1354;
  static constexpr size_t kBytes = kSamples * sizeof(int16_t);

  std::array<int16_t, kSamples> buffer{};
  double timestamp = 0.0;
};
