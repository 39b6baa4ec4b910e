// Where a time axis puts its ticks for a duration and the width a second
// gets.
#include "nqframework/nqgui/guitimeline.h"

#include <gtest/gtest.h>

namespace {

TEST(TickPlanTest, TicksGetCloserAsSecondsGetWider) {
  struct Case {
    int durationMs;
    float baseWidth;
    float zoom;
    int first;
    int step;
    int end;
  };
  const Case cases[] = {
      {120000, 1.0f, 1.0f, 30, 30, 120},  // 30 s a tick: 30, 60, 90
      {100000, 1.0f, 1.0f, 17, 33, 100},  // remainder 1: 17, 50, 83
      {100000, 1.0f, 6700.0f, 1, 1, 100},  // 67 units a second: every second
      {100000, 1.0f, 600.0f, 25, 25, 100},  // 6 units: ceil(30 x 0.95^6) = 23 s a tick, 4 spans
      {100000, 1.0f, 4000.0f, 4, 4, 100},   // 40 units: 4 s a tick
      {10000, 0.0f, 1.0f, 10, 10, 10},     // shorter than a tick's span: none below the end
      {0, 1.0f, 1.0f, 1, 1, 0},            // no duration: no ticks, no division by it
      {2500, 1.0f, 1.0f, 2, 2, 2},
  };
  for (const Case& c : cases) {
    const TickPlan plan = PlanTicks(c.durationMs, c.baseWidth, c.zoom);
    EXPECT_EQ(plan.first, c.first) << c.durationMs << " x" << c.zoom;
    EXPECT_EQ(plan.step, c.step) << c.durationMs << " x" << c.zoom;
    EXPECT_EQ(plan.end, c.end) << c.durationMs << " x" << c.zoom;
  }
}

}  // namespace
