#pragma once
// The byte unshuffle's building blocks, shared by ByteShuffle and by the
// passes that unshuffle while doing other work on the same core
// (RecordChecksum): one vector step of sixteen samples, and the scalar rest.
// Internal to the project file layer.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define VELQUOR_HAS_SSE2_KERNEL 1
#endif

namespace ProjectIO::ShuffleSteps {

// Samples [first, count) of the scalar loop; the vector steps did the
// samples before `first`. Bytes past the last whole sample are copied.
inline void UnshuffleRest(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize,
                          uint64_t first) {
  const uint64_t count = length / sampleSize;
  for (int b = 0; b < sampleSize; ++b) {
    const uint8_t* plane = in + b * count;
    for (uint64_t i = first; i < count; ++i) out[i * sampleSize + b] = plane[i];
  }
  const uint64_t whole = count * sampleSize;
  if (length > whole) std::memcpy(out + whole, in + whole, length - whole);
}

#ifdef VELQUOR_HAS_SSE2_KERNEL

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Samples [i, i + 16) of `count` 2-byte samples: the way back interleaves
// the byte planes with unpack.
inline void Unshuffle2Step(const uint8_t* in, uint8_t* out, uint64_t count, uint64_t i) {
  const __m128i low = Load(in + i);
  const __m128i high = Load(in + count + i);
  Store(out + 2 * i, _mm_unpacklo_epi8(low, high));
  Store(out + 2 * i + 16, _mm_unpackhi_epi8(low, high));
}

// Samples [i, i + 16) of `count` 4-byte samples.
inline void Unshuffle4Step(const uint8_t* in, uint8_t* out, uint64_t count, uint64_t i) {
  const __m128i b0 = Load(in + i);
  const __m128i b1 = Load(in + count + i);
  const __m128i b2 = Load(in + 2 * count + i);
  const __m128i b3 = Load(in + 3 * count + i);
  const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
  const __m128i low23 = _mm_unpacklo_epi8(b2, b3), high23 = _mm_unpackhi_epi8(b2, b3);
  Store(out + 4 * i, _mm_unpacklo_epi16(low01, low23));
  Store(out + 4 * i + 16, _mm_unpackhi_epi16(low01, low23));
  Store(out + 4 * i + 32, _mm_unpacklo_epi16(high01, high23));
  Store(out + 4 * i + 48, _mm_unpackhi_epi16(high01, high23));
}

#endif

}  // namespace ProjectIO::ShuffleSteps
