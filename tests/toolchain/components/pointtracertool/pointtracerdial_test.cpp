// The point tracer's dial and readout without a project: thumb turns into
// steps (clockwise forward), the clamped turn, coasting after the thumb
// leaves, the frames per step and the readout's lines; and the onion
// tracker's dial directions and readout.
#include "toolchain/components/pointtracertool/pointtracerdial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"

namespace {

glm::vec2 TracerThumbAt(float radians, float radius = 1.0f) {
  return radius * glm::vec2(std::cos(radians), std::sin(radians));
}

// Turns the thumb from `from` by `turn` radians in `updates` equal updates
// of `seconds`, answering the steps seen.
std::vector<int> TurnTracerDial(PointTracerDial& dial, float from, float turn, int updates, float seconds) {
  std::vector<int> steps;
  dial.Touch(TracerThumbAt(from));
  for (int k = 1; k <= updates; ++k) {
    const int step = dial.Advance(TracerThumbAt(from + turn * static_cast<float>(k) / updates), seconds);
    if (step != 0) steps.push_back(step);
  }
  return steps;
}

TEST(PointTracerDialTest, EveryEighthOfATurnIsOneStepClockwiseForward) {
  struct Case {
    const char* what;
    float turn;
    std::vector<int> steps;
  };
  for (const Case& c : {Case{"a quarter clockwise", -glm::half_pi<float>() - 0.01f, {1, 1}},
                        Case{"an eighth counter-clockwise", glm::quarter_pi<float>() + 0.01f, {-1}},
                        Case{"less than an eighth", glm::quarter_pi<float>() - 0.05f, {}}}) {
    PointTracerDial dial;
    EXPECT_EQ(TurnTracerDial(dial, 0.3f, c.turn, 20, 0.011f), c.steps) << c.what;
  }
}

TEST(PointTracerDialTest, AThumbNearTheCentreOnlySetsWhereTheNextTurnStarts) {
  PointTracerDial dial;
  dial.Touch(TracerThumbAt(0.0f));
  EXPECT_EQ(dial.Advance(TracerThumbAt(2.0f, 0.2f), 0.011f), 0);
  EXPECT_FLOAT_EQ(dial.GetAngle(), 0.0f) << "within 0.3 the thumb does not turn the dial";
  EXPECT_EQ(dial.Advance(TracerThumbAt(2.0f + 0.1f), 0.011f), 0);
  EXPECT_NEAR(dial.GetAngle(), 0.1f, 1e-4f) << "the turn counts from the thumb's last direction";
}

TEST(PointTracerDialTest, AQuarterTurnWhoseCrossProductRoundsPastOneStaysANumber) {
  // In float arithmetic these two directions, a quarter turn apart, give a
  // cross product of 1.0000001, where asin is NaN.
  PointTracerDial dial;
  dial.Touch(glm::vec2(-0.8560961484909058f, -0.05113914608955383f));
  dial.Advance(glm::vec2(0.061246197670698166f, -1.0252935886383057f), 0.011f);
  EXPECT_NEAR(dial.GetAngle(), glm::half_pi<float>(), 1e-3f);
  EXPECT_FALSE(std::isnan(dial.GetAngularVelocity()));
  // The quarter turn stepped back once and left an eighth; turning a
  // quarter clockwise now steps forward once.
  EXPECT_EQ(TurnTracerDial(dial, 0.0f, -glm::half_pi<float>() - 0.01f, 10, 0.011f), (std::vector<int>{1}))
      << "the dial still turns afterwards";
}

TEST(PointTracerDialTest, ReleasedTheDialCoastsOnAndComesToRest) {
  PointTracerDial dial;
  TurnTracerDial(dial, 0.0f, 0.3f, 3, 0.011f);
  ASSERT_GT(dial.GetAngularVelocity(), 0.2f);
  dial.Release();
  const float released = dial.GetAngle();
  dial.Advance(glm::vec2(0.0f), 0.011f);
  EXPECT_NE(dial.GetAngle(), released) << "it coasts";
  for (int k = 0; k < 2000; ++k) dial.Advance(glm::vec2(0.0f), 0.011f);
  EXPECT_EQ(dial.GetAngularVelocity(), 0.0f) << "and stops";
}

TEST(PointTracerToolSceneTest, FramesPerStepFollowTheRateWithinTheSeries) {
  struct Case {
    float hz;
    int frames;
    int step;
  };
  for (const Case& c : {Case{10.0f, 50, 10}, Case{0.5f, 50, 1}, Case{60.0f, 50, 1}, Case{7.9f, 50, 7}})
    EXPECT_EQ(PointTracerToolScene::FramesPerStep(c.hz, c.frames), c.step) << c.hz << " Hz, " << c.frames;
}

TEST(PointTracerToolSceneTest, TheReadoutShowsTheTargetFromZeroAndTheColourOrTheEraser) {
  EXPECT_EQ(PointTracerToolScene::ReadoutLines(0, 2, "Yellow"),
            (std::vector<ReadoutLine>{{"Frame: <c#a0a010ff>0</c>", "Regular", {10, 30}},
                                      {"Color: <c#a0a010ff>Yellow</c>", "Regular", {10, 60}}}));
  EXPECT_EQ(PointTracerToolScene::ReadoutLines(12, 7, "Eraser")[1],
            (ReadoutLine{"<c#aa2222ff>ERASER MODE</c>", "Regular", {10, 60}}));
}

TEST(OnionTrackerToolSceneTest, AClockwiseStepIsForwardAcrossTheWrapToo) {
  struct Case {
    int previous;
    int step;
    int direction;
  };
  for (const Case& c : {Case{4, 3, 1}, Case{3, 4, -1}, Case{0, 7, 1}, Case{7, 0, -1}, Case{5, 5, 0}, Case{1, 0, 1},
                        Case{6, 7, -1}})
    EXPECT_EQ(OnionTrackerToolScene::StepDirection(c.previous, c.step), c.direction) << c.previous << " to " << c.step;
}

TEST(OnionTrackerToolSceneTest, TheReadoutShowsTrackFrameFromOneAndSkip) {
  EXPECT_EQ(OnionTrackerToolScene::ReadoutLines(3, 6, 2),
            (std::vector<ReadoutLine>{{"Current Track: <c#a0a010ff>3</c><n>Frame: <c#a0a010ff>7</c><n>Frame Skip: "
                                       "<c#a0a010ff>2</c>",
                                       "Small",
                                       {10, 25}}}));
  EXPECT_EQ(OnionTrackerToolScene::ReadoutLines(-1, 0, 1)[0].text,
            "Current Track: <c#a0a010ff>Selecting</c><n>Frame: <c#a0a010ff>1</c><n>Frame Skip: <c#a0a010ff>1</c>");
}

}  // namespace
