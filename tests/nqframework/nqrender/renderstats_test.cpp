/*
 * Checks how RenderStats samples a frame rate over windows longer than a second, and how one
 * frame's draw and triangle counts become the last frame's at the next UpdateFPS. The rate tests
 * use objects of their own; the count test uses the shared instance, so it calls UpdateFPS once
 * first to drop whatever was counted before.
 */
#include "nqframework/nqrender/renderstats.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderStatsTest, SamplesTheFrameRateOnceMoreThanASecondHasGathered) {
  RenderStats stats;
  for (int i = 0; i < 60; ++i) stats.UpdateFPS(1.0f / 60.0f);
  EXPECT_EQ(stats.GetFPS(), 0.0f);
  // The 61st frame takes the window past one second: 61 frames over 61/60 s make 60 fps.
  stats.UpdateFPS(1.0f / 60.0f);
  EXPECT_NEAR(stats.GetFPS(), 60.0f, 0.01f);
  // A new window started: half a second of 30 fps does not change it.
  for (int i = 0; i < 15; ++i) stats.UpdateFPS(1.0f / 30.0f);
  EXPECT_NEAR(stats.GetFPS(), 60.0f, 0.01f);
}

TEST(RenderStatsTest, ExactlyOneSecondIsNotYetASample) {
  RenderStats stats;
  stats.UpdateFPS(1.0f);
  EXPECT_EQ(stats.GetFPS(), 0.0f);
  stats.UpdateFPS(0.5f);
  EXPECT_NEAR(stats.GetFPS(), 2.0f / 1.5f, 1e-5f);
}

TEST(RenderStatsTest, EachFrameHandsItsCountsToTheLastFrame) {
  RenderStats& stats = RenderStats::GetInstance();
  EXPECT_EQ(&stats, &RenderStats::GetInstance());
  stats.UpdateFPS(0.0f);
  stats.AddDrawCall();
  stats.AddDrawCall();
  stats.AddTriangles(100);
  stats.AddTriangles(20);
  stats.UpdateFPS(0.016f);
  EXPECT_EQ(stats.GetLastDrawCalls(), 2);
  EXPECT_EQ(stats.GetLastTriangles(), 120);
  stats.UpdateFPS(0.016f);
  EXPECT_EQ(stats.GetLastDrawCalls(), 0);
  EXPECT_EQ(stats.GetLastTriangles(), 0);
}

}  // namespace
