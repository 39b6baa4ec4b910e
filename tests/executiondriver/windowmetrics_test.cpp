/*
 * Checks the density derived from a monitor's pixels and millimetres, and the window size and
 * application density derived from 96.
 */
#include "windowmetrics.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowMetricsTest, DensityFromMonitorSize) {
  struct Case {
    int pixels, millimetres, density;
  };
  // 3840 * 25.4 / 600 is 162.56, so truncating would fail the expected 163; zero or negative
  // millimetres give 96.
  for (const Case& c : {Case{1920, 508, 96}, Case{3840, 600, 163}, Case{1920, 0, 96},
                        Case{1920, -5, 96}}) {
    EXPECT_EQ(NQ::PixelDensity(c.pixels, c.millimetres), c.density) << c.pixels << "/" << c.millimetres;
  }
}

TEST(WindowMetricsTest, A96DpiMonitorGivesA1200By799WindowAnd72ForTheApplication) {
  EXPECT_EQ(NQ::InitialWindowWidth(96), 1200);
  EXPECT_EQ(NQ::InitialWindowHeight(96), 799);
  EXPECT_EQ(NQ::ApplicationDensity(96), 72);
}

}  // namespace
