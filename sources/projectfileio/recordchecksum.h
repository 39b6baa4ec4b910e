#pragma once
// The checksum a block record stores over its payload: the 32-bit xxHash
// of the payload with seed 0 (its values are part of the project file
// format, so every kernel gives the same ones).
//
// The vector kernel (SSE4.1, chosen once at first use) runs the hash's four
// lanes in one register. Reading a shuffled block, the checksum rides along
// the byte unshuffle: one pass runs both, so the hash's multiplies overlap
// the unshuffle's loads and stores instead of following them. The scalar
// kernel is the library's hash and the plain unshuffle; it stays callable
// so that tests can compare the two. Pure functions, any thread.
#include <cstdint>

namespace ProjectIO {

class RecordChecksum {
 public:
  enum class Kernel { Scalar, SSE41 };

  // The checksum of `length` bytes at `data`.
  static uint32_t Of(const uint8_t* data, uint64_t length);
  // Unshuffles `length` bytes of `sampleSize`-byte samples from `in` to
  // `out` exactly as ByteShuffle::Unshuffle does, and returns the checksum
  // of the `checkedLength` bytes at `checked` (which may overlap neither).
  static uint32_t UnshuffleAndCompute(const uint8_t* in, uint8_t* out, uint64_t length,
                                      int sampleSize, const uint8_t* checked,
                                      uint64_t checkedLength);

  // The kernel the functions above use on this processor.
  static Kernel Fastest();
  // The same with a given kernel; one the processor lacks falls back to the
  // scalar one.
  static uint32_t Of(Kernel kernel, const uint8_t* data, uint64_t length);
  static uint32_t UnshuffleAndCompute(Kernel kernel, const uint8_t* in, uint8_t* out,
                                      uint64_t length, int sampleSize, const uint8_t* checked,
                                      uint64_t checkedLength);
};

}  // namespace ProjectIO
