/*
 * Converts between whole samples and byte planes, with a vector path and a scalar path that give
 * the same layout. The public functions compute the sample count, let the vector kernel take as
 * many groups of sixteen as fit, and hand the number done to the scalar loop, which continues from
 * there. Leftover bytes that do not form a sample are copied last. The single vector steps of the
 * way back come from byteshufflesteps.h.
 */
#include "projectfileio/byteshuffle.h"

#include "projectfileio/byteshufflesteps.h"

namespace ProjectIO {

namespace {

using namespace ShuffleSteps;

// Samples [first, count) of the scalar loops; the vector kernels do the
// samples before `first`.
void ShuffleScalar(const uint8_t* in, uint8_t* out, uint64_t count, int sampleSize,
                   uint64_t first) {
  // Plane b starts at b * count. Three 2-byte samples a0 a1 b0 b1 c0 c1 become a0 b0 c0 a1 b1 c1.
  for (int b = 0; b < sampleSize; ++b) {
    uint8_t* plane = out + b * count;
    for (uint64_t i = first; i < count; ++i) plane[i] = in[i * sampleSize + b];
  }
}

#ifdef VELQUOR_HAS_SSE2_KERNEL

// Sixteen samples per step. The byte planes come from repeatedly splitting
// 16-bit lanes into their low and high bytes (mask or shift, then pack);
// the way back interleaves planes with unpack.
inline __m128i LowBytes(__m128i a, __m128i b) {
  // The mask is needed because the pack saturates: a lane of 0x1234 would come out as 0xFF instead
  // of 0x34.
  const __m128i mask = _mm_set1_epi16(0x00FF);
  return _mm_packus_epi16(_mm_and_si128(a, mask), _mm_and_si128(b, mask));
}

// The shift must be the logical one. It turns 0x8012 into 0x80, while a sign-extending shift would
// give a negative lane that the pack clamps to 0.
inline __m128i HighBytes(__m128i a, __m128i b) {
  return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}

// Returns the number of samples done.
uint64_t Shuffle2SSE2(const uint8_t* in, uint8_t* out, uint64_t count) {
  // Rounded down to a multiple of 16: of 40 samples, 32 are done here and 8 are left to the scalar
  // loop.
  const uint64_t done = count / 16 * 16;
  for (uint64_t i = 0; i < done; i += 16) {
    const __m128i v0 = Load(in + 2 * i);
    const __m128i v1 = Load(in + 2 * i + 16);
    Store(out + i, LowBytes(v0, v1));
    Store(out + count + i, HighBytes(v0, v1));
  }
  return done;
}

uint64_t Shuffle4SSE2(const uint8_t* in, uint8_t* out, uint64_t count) {
  const uint64_t done = count / 16 * 16;
  for (uint64_t i = 0; i < done; i += 16) {
    const __m128i v0 = Load(in + 4 * i);
    const __m128i v1 = Load(in + 4 * i + 16);
    const __m128i v2 = Load(in + 4 * i + 32);
    const __m128i v3 = Load(in + 4 * i + 48);
    // Bytes 0 and 2, then 1 and 3, of every sample, as 16-bit lanes.
    const __m128i even0 = LowBytes(v0, v1), even1 = LowBytes(v2, v3);
    const __m128i odd0 = HighBytes(v0, v1), odd1 = HighBytes(v2, v3);
    // In an even lane, byte 0 is the low half and byte 2 the high half; odd lanes hold 1 and 3
    // likewise. The second split therefore yields planes 0, 1, 2 and 3 in this order of stores.
    Store(out + i, LowBytes(even0, even1));
    Store(out + count + i, LowBytes(odd0, odd1));
    Store(out + 2 * count + i, HighBytes(even0, even1));
    Store(out + 3 * count + i, HighBytes(odd0, odd1));
  }
  return done;
}

uint64_t Unshuffle2SSE2(const uint8_t* in, uint8_t* out, uint64_t count) {
  const uint64_t done = count / 16 * 16;
  for (uint64_t i = 0; i < done; i += 16) Unshuffle2Step(in, out, count, i);
  return done;
}

uint64_t Unshuffle4SSE2(const uint8_t* in, uint8_t* out, uint64_t count) {
  const uint64_t done = count / 16 * 16;
  for (uint64_t i = 0; i < done; i += 16) Unshuffle4Step(in, out, count, i);
  return done;
}

// A run-time test, so a build that contains the kernel still works on a processor without it.
bool ProcessorHasSSE2() { return __builtin_cpu_supports("sse2"); }

#else

bool ProcessorHasSSE2() { return false; }

#endif

// Both conditions matter: a request for Scalar must stay scalar, and a request for SSE2 is
// honoured only where the processor has it.
bool Usable(ByteShuffle::Kernel kernel) {
  return kernel == ByteShuffle::Kernel::SSE2 && ByteShuffle::Fastest() == ByteShuffle::Kernel::SSE2;
}

// Samples the vector kernel shuffled (0 when it does not take this size).
uint64_t ShuffleVector(const uint8_t* in, uint8_t* out, uint64_t count, int sampleSize) {
#ifdef VELQUOR_HAS_SSE2_KERNEL
  if (sampleSize == 2) return Shuffle2SSE2(in, out, count);
  if (sampleSize == 4) return Shuffle4SSE2(in, out, count);
#endif
  (void)in, (void)out, (void)count, (void)sampleSize;
  return 0;
}

// Returns 0 for sample sizes other than 2 and 4, which leaves all samples to the scalar rest.
uint64_t UnshuffleVector(const uint8_t* in, uint8_t* out, uint64_t count, int sampleSize) {
#ifdef VELQUOR_HAS_SSE2_KERNEL
  if (sampleSize == 2) return Unshuffle2SSE2(in, out, count);
  if (sampleSize == 4) return Unshuffle4SSE2(in, out, count);
#endif
  (void)in, (void)out, (void)count, (void)sampleSize;
  return 0;
}

// With 11 bytes and 4-byte samples, whole is 8 and the last 3 bytes keep their positions.
void CopyTail(const uint8_t* in, uint8_t* out, uint64_t length, uint64_t whole) {
  if (length > whole) std::memcpy(out + whole, in + whole, length - whole);
}

}  // namespace

ByteShuffle::Kernel ByteShuffle::Fastest() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const Kernel fastest = ProcessorHasSSE2() ? Kernel::SSE2 : Kernel::Scalar;
  return fastest;
}

void ByteShuffle::Shuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize) {
  Shuffle(Fastest(), in, out, length, sampleSize);
}

void ByteShuffle::Unshuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize) {
  Unshuffle(Fastest(), in, out, length, sampleSize);
}

void ByteShuffle::Shuffle(Kernel kernel, const uint8_t* in, uint8_t* out, uint64_t length,
                          int sampleSize) {
  // The sample size is a divisor here, so it must be at least 1.
  const uint64_t count = length / sampleSize;
  const uint64_t done = Usable(kernel) ? ShuffleVector(in, out, count, sampleSize) : 0;
  ShuffleScalar(in, out, count, sampleSize, done);
  CopyTail(in, out, length, count * sampleSize);
}

void ByteShuffle::Unshuffle(Kernel kernel, const uint8_t* in, uint8_t* out, uint64_t length,
                            int sampleSize) {
  const uint64_t count = length / sampleSize;
  const uint64_t done = Usable(kernel) ? UnshuffleVector(in, out, count, sampleSize) : 0;
  // No CopyTail is needed on the way back: UnshuffleRest takes the full length and copies the
  // leftover bytes itself.
  UnshuffleRest(in, out, length, sampleSize, done);
}

}  // namespace ProjectIO
