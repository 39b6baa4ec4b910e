#pragma once
// ByteShuffle: regroups the bytes of `length / sampleSize` samples of
// `sampleSize` bytes by significance (every sample's byte 0, then every
// byte 1, ...) and back; bytes past the last whole sample are copied in
// place. The layout is part of the project file format, so every kernel
// gives the same bytes.
//
// The kernel is chosen once, at first use, from what the processor offers
// (SSE2 for 2- and 4-byte samples, a scalar loop otherwise); the scalar
// kernel stays callable so that tests can compare the two. Pure functions,
// any thread; `in` and `out` must not overlap.
#include <cstdint>

namespace ProjectIO {

class ByteShuffle {
 public:
  enum class Kernel { Scalar, SSE2 };

  static void Shuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize);
  static void Unshuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize);

  // The kernel Shuffle and Unshuffle use on this processor.
  static Kernel Fastest();
  // The same operations with a given kernel; a kernel the processor lacks
  // falls back to the scalar one.
  static void Shuffle(Kernel kernel, const uint8_t* in, uint8_t* out, uint64_t length,
                      int sampleSize);
  static void Unshuffle(Kernel kernel, const uint8_t* in, uint8_t* out, uint64_t length,
                        int sampleSize);
};

}  // namespace ProjectIO
