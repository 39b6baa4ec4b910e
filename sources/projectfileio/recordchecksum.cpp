/*
 * Computes the 32-bit xxHash with seed 0 either through the library or through an SSE4.1 loop, and
 * can interleave that loop with a byte unshuffle. Both vector paths feed 16-byte stripes to a
 * VectorLanes and end in FinishVector, which merges the lanes and leaves the remaining bytes to
 * FinishHash. The public functions without a kernel argument pass Fastest() to those with one.
 * These take a vector path only when Usable agrees, and otherwise call XXH32 and the plain
 * unshuffle.
 */
#include "projectfileio/recordchecksum.h"

#include <xxhash.h>

#include <cstring>

#include "projectfileio/byteshuffle.h"
#include "projectfileio/byteshufflesteps.h"

#ifdef VELQUOR_HAS_SSE2_KERNEL
#include <smmintrin.h>
#endif

namespace ProjectIO {

namespace {

// The multipliers of 32-bit xxHash. They must keep these exact values, or the vector kernel no
// longer agrees with XXH32 on the scalar path.
constexpr uint32_t kPrime1 = 2654435761U;
constexpr uint32_t kPrime2 = 2246822519U;
constexpr uint32_t kPrime3 = 3266489917U;
constexpr uint32_t kPrime4 = 668265263U;
constexpr uint32_t kPrime5 = 374761393U;
constexpr uint64_t kStripe = 16;

// `bits` must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

uint32_t LoadWord(const uint8_t* p) {
  uint32_t word;
  // Copied rather than dereferenced, because `p` may have any alignment.
  std::memcpy(&word, p, 4);
  return word;
}

// The hash after its stripes: `lanesMerged` is the stripes' merged lanes
// (or the seed's short-input value), `rest` the bytes past the last stripe.
uint32_t FinishHash(uint32_t lanesMerged, uint64_t length, const uint8_t* rest, const uint8_t* end) {
  uint32_t hash = lanesMerged + static_cast<uint32_t>(length);
  // Up to 15 bytes are left here, whole words first: 7 bytes give one word and then three single
  // bytes.
  for (; rest + 4 <= end; rest += 4) hash = RotateLeft(hash + LoadWord(rest) * kPrime3, 17) * kPrime4;
  for (; rest < end; ++rest) hash = RotateLeft(hash + *rest * kPrime5, 11) * kPrime1;
  hash ^= hash >> 15;
  hash *= kPrime2;
  hash ^= hash >> 13;
  hash *= kPrime3;
  hash ^= hash >> 16;
  return hash;
}

#ifdef VELQUOR_HAS_SSE2_KERNEL

// The four lanes of the hash, one per 32-bit word of a stripe.
class VectorLanes {
 public:
  // The start values of the lanes for seed 0. The sums wrap in unsigned arithmetic before the cast
  // to int, so no signed overflow occurs.
  __attribute__((target("sse4.1"))) VectorLanes()
      : m_lanes(_mm_setr_epi32(static_cast<int>(kPrime1 + kPrime2), static_cast<int>(kPrime2), 0,
                               static_cast<int>(0U - kPrime1))) {}

  __attribute__((target("sse4.1"))) void Round(const uint8_t* stripe) {
    const __m128i words = ShuffleSteps::Load(stripe);
    __m128i lanes = _mm_add_epi32(m_lanes, _mm_mullo_epi32(words, _mm_set1_epi32(static_cast<int>(kPrime2))));
    // SSE4.1 has no 32-bit rotate, so a rotation by 13 is built from two shifts (13 + 19 = 32).
    lanes = _mm_or_si128(_mm_slli_epi32(lanes, 13), _mm_srli_epi32(lanes, 19));
    m_lanes = _mm_mullo_epi32(lanes, _mm_set1_epi32(static_cast<int>(kPrime1)));
  }

  __attribute__((target("sse4.1"))) uint32_t Merged() const {
    uint32_t lanes[4];
    ShuffleSteps::Store(reinterpret_cast<uint8_t*>(lanes), m_lanes);
    return RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
           RotateLeft(lanes[3], 18);
  }

 private:
  __m128i m_lanes;
};

// Below 16 bytes no round has run, so the hash starts from kPrime5 instead of the lanes. With 37
// bytes, two stripes cover 32 and FinishHash gets the last 5.
__attribute__((target("sse4.1"))) uint32_t FinishVector(const VectorLanes& lanes, const uint8_t* data,
                                                        uint64_t length) {
  const uint64_t stripes = length / kStripe;
  const uint32_t merged = stripes > 0 ? lanes.Merged() : kPrime5;
  return FinishHash(merged, length, data + stripes * kStripe, data + length);
}

__attribute__((target("sse4.1"))) uint32_t OfVector(const uint8_t* data, uint64_t length) {
  VectorLanes lanes;
  const uint64_t stripes = length / kStripe;
  for (uint64_t s = 0; s < stripes; ++s) lanes.Round(data + s * kStripe);
  return FinishVector(lanes, data, length);
}

// Unshuffles with `step` (16 samples a step) and hashes `checked` in the
// same loop: after each step, the stripes due by then (spread evenly over
// the steps, so that neither stream runs ahead of the other).
template <void (*Step)(const uint8_t*, uint8_t*, uint64_t, uint64_t)>
__attribute__((target("sse4.1"))) uint32_t UnshuffleAndHash(const uint8_t* in, uint8_t* out, uint64_t length,
                                                            int sampleSize, const uint8_t* checked,
                                                            uint64_t checkedLength) {
  const uint64_t count = length / sampleSize;
  const uint64_t steps = count / 16;
  const uint64_t stripes = checkedLength / kStripe;
  VectorLanes lanes;
  uint64_t hashed = 0;
  uint64_t due = 0;
  for (uint64_t s = 0; s < steps; ++s) {
    Step(in, out, count, 16 * s);
    // `due` carries the remainder from step to step. With 5 stripes over 2 steps, the first step
    // hashes 2 and leaves 1 due; the second raises that to 6 and hashes the other 3.
    for (due += stripes; due >= steps; due -= steps) lanes.Round(checked + kStripe * hashed++);
  }
  // With fewer than 16 samples there are no steps, and all stripes are hashed here; otherwise the
  // loop above has already reached `stripes`.
  for (; hashed < stripes; ++hashed) lanes.Round(checked + kStripe * hashed);
  ShuffleSteps::UnshuffleRest(in, out, length, sampleSize, 16 * steps);
  return FinishVector(lanes, checked, checkedLength);
}

bool ProcessorHasSSE41() { return __builtin_cpu_supports("sse4.1"); }

#else

bool ProcessorHasSSE41() { return false; }

#endif

// Checks the processor as well as the request, so that asking for SSE41 where it is lacking leads
// to the scalar path and not to an illegal instruction.
bool Usable(RecordChecksum::Kernel kernel) {
  return kernel == RecordChecksum::Kernel::SSE41 && RecordChecksum::Fastest() == RecordChecksum::Kernel::SSE41;
}

}  // namespace

RecordChecksum::Kernel RecordChecksum::Fastest() {
  static const Kernel fastest = ProcessorHasSSE41() ? Kernel::SSE41 : Kernel::Scalar;
  return fastest;
}

uint32_t RecordChecksum::Of(const uint8_t* data, uint64_t length) { return Of(Fastest(), data, length); }

uint32_t RecordChecksum::UnshuffleAndCompute(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize,
                                             const uint8_t* checked, uint64_t checkedLength) {
  return UnshuffleAndCompute(Fastest(), in, out, length, sampleSize, checked, checkedLength);
}

uint32_t RecordChecksum::Of(Kernel kernel, const uint8_t* data, uint64_t length) {
#ifdef VELQUOR_HAS_SSE2_KERNEL
  if (Usable(kernel)) return OfVector(data, length);
#endif
  (void)kernel;
  return XXH32(data, static_cast<size_t>(length), 0);
}

uint32_t RecordChecksum::UnshuffleAndCompute(Kernel kernel, const uint8_t* in, uint8_t* out, uint64_t length,
                                             int sampleSize, const uint8_t* checked, uint64_t checkedLength) {
#ifdef VELQUOR_HAS_SSE2_KERNEL
  // The combined loop needs both vector kernels and a sample size of 2 or 4. Anything else
  // unshuffles first and hashes afterwards, with the same result.
  if (Usable(kernel) && ByteShuffle::Fastest() == ByteShuffle::Kernel::SSE2) {
    if (sampleSize == 2) {
      return UnshuffleAndHash<ShuffleSteps::Unshuffle2Step>(in, out, length, sampleSize, checked, checkedLength);
    }
    if (sampleSize == 4) {
      return UnshuffleAndHash<ShuffleSteps::Unshuffle4Step>(in, out, length, sampleSize, checked, checkedLength);
    }
  }
#endif
  ByteShuffle::Unshuffle(in, out, length, sampleSize);
  return Of(kernel, checked, checkedLength);
}

}  // namespace ProjectIO
