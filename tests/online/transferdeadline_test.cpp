#include "online/transferdeadline.h"

#include <gtest/gtest.h>

namespace {

// The pace at its edges: the grace alone, the time bytes earn (rounded
// down to the millisecond, so an odd rate never gives a millisecond more),
// no limit at a grace of 0, and a clock that went back before the start.
TEST(TransferDeadlineTest, ATransferMayTakeTheGracePlusWhatItsBytesEarn) {
  struct Case {
    uint32_t graceSeconds;
    uint64_t minimumBytesPerSecond;
    uint64_t bytes;
    int64_t elapsedMs;
    bool passed;
  };
  const Case cases[] = {
      {300, 16384, 0, 300000, false},
      {300, 16384, 0, 300001, true},
      {300, 16384, 16384 * 100, 400000, false},
      {300, 16384, 16384 * 100, 400001, true},
      {1, 3, 1, 1333, false},
      {1, 3, 1, 1334, true},
      {1, 0, 5, 5999, false},  // a rate of 0 is read as 1 byte/s
      {0, 16384, 0, 1000000000, false},
      {1, 16384, 0, -5000, false},
  };
  constexpr int64_t kStart = 1000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.graceSeconds << " s, " << c.minimumBytesPerSecond << " B/s, "
                                    << c.bytes << " B after " << c.elapsedMs << " ms");
    const WebUtils::TransferDeadline pace(c.graceSeconds, c.minimumBytesPerSecond, kStart);
    EXPECT_EQ(pace.IsPassed(c.bytes, kStart + c.elapsedMs), c.passed);
  }
  EXPECT_EQ(WebUtils::TransferDeadline(300, 16384, 0).Describe(), "300 s plus 16 KiB/s");
  EXPECT_EQ(WebUtils::TransferDeadline(1, 3, 0).Describe(), "1 s plus 3 bytes/s");
}

}  // namespace
