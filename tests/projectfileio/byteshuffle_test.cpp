/*
 * Runs the scalar and SSE2 kernels of ByteShuffle over the same noise and requires identical
 * output, for many lengths and sample sizes. The scalar result is the reference: both kernels must
 * also undo it, so data shuffled by one can be restored by the other. A small worked case pins the
 * layout itself, which agreement between kernels alone would not.
 */
#include "projectfileio/byteshuffle.h"

#include <vector>

#include <gtest/gtest.h>

#include "projectfileio/noisebytes.h"

namespace {

using ProjectIO::ByteShuffle;

// Byte lengths: short ones around the vector step (16 samples), block sizes
// of every shape the pyramid makes (odd edges with row padding, full 128^3
// blocks of 16-bit voxels) and lengths that leave bytes past the last sample.
const uint64_t kLengths[] = {0,    1,    2,    3,     5,     15,     16,     17,     31,    32,
                             33,   63,   64,   65,    127,   129,    255,    257,    1000,  1023,
                             4096, 4099, 8 * 8 * 8 * 2, 76 * 65 * 70, 75 * 10 * 5 * 4 + 3,
                             128 * 128 * 128 * 2};

TEST(ByteShuffleTest, VectorAndScalarKernelsAgreeOnEveryLengthAndSampleSize) {
  for (int sampleSize : {1, 2, 3, 4, 8}) {
    for (uint64_t length : kLengths) {
      SCOPED_TRACE(testing::Message() << "sample size " << sampleSize << ", length " << length);
      // The seed differs for each pair, since sample sizes stay within 1 to 8: length 1 with size
      // 8 gives 16, length 2 with size 1 gives 17.
      const std::vector<uint8_t> in =
          testing_support::NoiseBytes(length, static_cast<uint32_t>(length * 8 + sampleSize));
      std::vector<uint8_t> scalar(length), vector(length), back(length);
      ByteShuffle::Shuffle(ByteShuffle::Kernel::Scalar, in.data(), scalar.data(), length, sampleSize);
      ByteShuffle::Shuffle(ByteShuffle::Kernel::SSE2, in.data(), vector.data(), length, sampleSize);
      ASSERT_EQ(vector, scalar);
      ByteShuffle::Unshuffle(ByteShuffle::Kernel::SSE2, scalar.data(), back.data(), length,
                             sampleSize);
      ASSERT_EQ(back, in);
      ByteShuffle::Unshuffle(ByteShuffle::Kernel::Scalar, scalar.data(), back.data(), length,
                             sampleSize);
      ASSERT_EQ(back, in);
    }
  }
}

TEST(ByteShuffleTest, ScalarKernelGroupsBytesBySignificanceAndKeepsTheTail) {
  const uint8_t in[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t out[9];
  // Nine bytes hold two whole samples, (1, 2, 3, 4) and (5, 6, 7, 8), which become 1, 5, 2, 6, 3,
  // 7, 4, 8. The ninth byte belongs to no sample and stays at its place.
  ByteShuffle::Shuffle(ByteShuffle::Kernel::Scalar, in, out, 9, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9), (std::vector<uint8_t>{1, 5, 2, 6, 3, 7, 4, 8, 9}));
}

TEST(ByteShuffleTest, ThisProcessorGetsTheVectorKernel) {
#if defined(__x86_64__)
  // Elsewhere the test has no expectation and passes.
  EXPECT_EQ(ByteShuffle::Fastest(), ByteShuffle::Kernel::SSE2);
#endif
}

}  // namespace
