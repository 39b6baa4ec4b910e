#include "projectfileio/recordchecksum.h"

#include <xxhash.h>

#include <vector>

#include <gtest/gtest.h>

#include "projectfileio/byteshuffle.h"
#include "projectfileio/noisebytes.h"

namespace {

using ProjectIO::ByteShuffle;
using ProjectIO::RecordChecksum;

constexpr RecordChecksum::Kernel kKernels[] = {RecordChecksum::Kernel::Scalar,
                                               RecordChecksum::Kernel::SSE41};

// Stored checksums must not change: every kernel gives the library hash's
// value, around the 16-byte stripe and the 4-byte word of the tail, at
// every start alignment, and on a long payload.
TEST(RecordChecksumTest, EveryKernelGivesTheStoredValueOnEveryLengthAndAlignment) {
  const std::vector<uint8_t> bytes = testing_support::NoiseBytes(100003 + 3, 11);
  std::vector<uint64_t> lengths;
  for (uint64_t length = 0; length <= 70; ++length) lengths.push_back(length);
  for (uint64_t length : {255, 256, 257, 4099, 100003}) lengths.push_back(length);
  for (RecordChecksum::Kernel kernel : kKernels) {
    for (uint64_t length : lengths) {
      for (uint64_t start = 0; start < 4; ++start) {
        SCOPED_TRACE(testing::Message() << "kernel " << int(kernel) << ", length " << length
                                        << ", start " << start);
        ASSERT_EQ(RecordChecksum::Of(kernel, bytes.data() + start, length),
                  XXH32(bytes.data() + start, length, 0));
      }
    }
  }
  EXPECT_EQ(RecordChecksum::Of(bytes.data(), 0), 0x02CC5D05u);
}

// The pass that checks while it unshuffles gives the plain unshuffle's
// bytes and the checksum of its own, whatever the two streams' lengths:
// checked bytes shorter than a stripe, fewer stripes than unshuffle steps,
// many more, and sample sizes the vector steps do not take.
TEST(RecordChecksumTest, UnshuffleAndComputeEqualsTheTwoPassesItReplaces) {
  const uint64_t lengths[] = {0, 15, 32, 33, 1000, 4099, 76 * 65 * 70 * 2};
  const uint64_t checkedLengths[] = {0, 7, 16, 1001, 300000};
  const std::vector<uint8_t> checked = testing_support::NoiseBytes(300000, 5);
  for (uint64_t length : lengths) {
    const std::vector<uint8_t> in = testing_support::NoiseBytes(length, static_cast<uint32_t>(length));
    std::vector<uint8_t> expected(length), out(length);
    for (int sampleSize : {1, 2, 3, 4, 8}) {
      ByteShuffle::Unshuffle(ByteShuffle::Kernel::Scalar, in.data(), expected.data(), length,
                             sampleSize);
      for (RecordChecksum::Kernel kernel : kKernels) {
        for (uint64_t checkedLength : checkedLengths) {
          SCOPED_TRACE(testing::Message() << "kernel " << int(kernel) << ", sample size "
                                          << sampleSize << ", length " << length
                                          << ", checked " << checkedLength);
          std::fill(out.begin(), out.end(), 0xA5);
          ASSERT_EQ(RecordChecksum::UnshuffleAndCompute(kernel, in.data(), out.data(), length,
                                                        sampleSize, checked.data(), checkedLength),
                    XXH32(checked.data(), checkedLength, 0));
          ASSERT_EQ(out, expected);
        }
      }
    }
  }
}

TEST(RecordChecksumTest, ThisProcessorGetsTheVectorKernel) {
#if defined(__x86_64__)
  EXPECT_EQ(RecordChecksum::Fastest(), RecordChecksum::Kernel::SSE41);
#endif
}

}  // namespace
