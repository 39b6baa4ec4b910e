// ipow: powers by squaring, wrap-around in 32 bits, and the report of a
// negative exponent.
#include "nqframework/nqcommon/nqcommon.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/logcapture.h"

namespace {

struct IpowCase {
  int32_t base;
  int32_t exp;
  int32_t expected;
};

TEST(IpowTest, PowersMatchRepeatedMultiplicationAndWrapInThirtyTwoBits) {
  const IpowCase cases[] = {
      {2, 0, 1},   {0, 0, 1},     {2, 1, 2},         {2, 3, 8},          {3, 5, 243},
      {-2, 3, -8}, {-3, 4, 81},   {8, 2, 64},        {2, 30, 1 << 30},   {2, 31, INT32_MIN},
      {2, 32, 0},  {10, 10, 1410065408},  // 10^10 mod 2^32
  };
  for (const IpowCase& c : cases) {
    EXPECT_EQ(ipow(c.base, c.exp), c.expected) << c.base << "^" << c.exp;
  }
}

TEST(IpowTest, ANegativeExponentIsReportedAndGivesZero) {
  testing_support::MessageBoxRecorder boxes;
  testing_support::LogCapture log;
  EXPECT_EQ(ipow(2, -1), 0);
  EXPECT_TRUE(log.Contains("Exponent of ipow must be > 0")) << log.Text();
  EXPECT_FALSE(boxes.Boxes().empty());
}

}  // namespace
