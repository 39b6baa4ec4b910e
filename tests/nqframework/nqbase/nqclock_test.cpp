/*
 * Checks that the microsecond clock covers a sleep of 2 ms and that both clocks share one time
 * base.
 */
#include "nqframework/nqbase/nqclock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ClockTest, ClocksAreMonotonicAndAgree) {
  const int64_t micro = GetTimeMicroseconds();
  const int64_t milli = GetTimeMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GE(GetTimeMicroseconds() - micro, 2000);
  // micro was read first, so in whole milliseconds it cannot be ahead of milli.
  EXPECT_LE(micro / 1000, milli);
  EXPECT_LE(milli - micro / 1000, 1000);
}

}  // namespace
