// The room's automatic dimming while a project is open, its reversal from
// the level reached, and the manual level.
#include <gtest/gtest.h>

#include "scene/roombrightness.h"

namespace {

TEST(RoomBrightnessTest, OpeningAProjectDimsOverThreeSecondsToPointFour) {
  RoomBrightness room;
  room.Reset();
  room.Update(0.0f, true, true, 1.0f);  // starts dimming, timer at 0
  EXPECT_EQ(room.GetState(), RoomBrightness::Dimming);
  for (int step = 1; step <= 5; ++step) {
    EXPECT_TRUE(room.Update(0.5f, true, true, 1.0f));
    EXPECT_NEAR(room.GetBrightness(), 1.0f - 0.2f * 0.5f * step, 1e-5f) << step;
  }
  room.Update(0.6f, true, true, 1.0f);
  EXPECT_FLOAT_EQ(room.GetBrightness(), 0.4f);
  EXPECT_EQ(room.GetState(), RoomBrightness::Dim);
  EXPECT_FALSE(room.Update(1.0f, true, true, 1.0f));
}

TEST(RoomBrightnessTest, ClosingAfterOneSecondBrightensFromTheLevelReached) {
  RoomBrightness room;
  room.Reset();
  room.Update(0.0f, true, true, 1.0f);
  room.Update(1.0f, true, true, 1.0f);
  EXPECT_NEAR(room.GetBrightness(), 0.8f, 1e-5f);
  // The close is seen on the next frame; the fade back starts at 2 s of 3.
  room.Update(0.0f, true, false, 1.0f);
  EXPECT_EQ(room.GetState(), RoomBrightness::Brightening);
  room.Update(0.0f, true, false, 1.0f);
  EXPECT_NEAR(room.GetBrightness(), 0.8f, 1e-5f);
  room.Update(1.5f, true, false, 1.0f);
  EXPECT_FLOAT_EQ(room.GetBrightness(), 1.0f);
  EXPECT_EQ(room.GetState(), RoomBrightness::Bright);
}

TEST(RoomBrightnessTest, ManualLevelAppliesOnChangeAndAutomaticResumesFromTheProjectState) {
  RoomBrightness room;
  room.Reset();
  EXPECT_TRUE(room.Update(0.1f, false, true, 0.7f));
  EXPECT_EQ(room.GetState(), RoomBrightness::Manual);
  EXPECT_FALSE(room.Update(0.1f, false, true, 0.7f));
  EXPECT_TRUE(room.Update(0.1f, false, true, 0.5f));
  EXPECT_FLOAT_EQ(room.GetBrightness(), 0.5f);
  // Back to automatic without a project: the room brightens.
  room.Update(0.1f, true, false, 0.5f);
  EXPECT_EQ(room.GetState(), RoomBrightness::Brightening);
}

}  // namespace
