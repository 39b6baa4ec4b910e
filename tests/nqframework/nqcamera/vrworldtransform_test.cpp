/*
 * Checks the transform that places tracking space in the world: a turn about +Z followed by a
 * shift, with timed moves and turns on top. MoveTo and TurnTo record a start and a target and
 * restart one shared clock; Update advances it in whole milliseconds and interpolates until 100 ms
 * have passed. Points and poses then go through the current angle and position, and the inverse
 * functions take them back.
 */
#include "nqframework/nqcamera/vrworldtransform.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "support/glmexpect.h"

namespace {

using testing_support::ExpectNear;

using testing_support::kVectorTolerance;

TEST(VRWorldTransformTest, MoveTakesOneHundredMillisecondsAndLandsOnTarget) {
  NQ::VRWorldTransform world;
  world.MoveTo({10.0f, 0.0f, 0.0f});
  world.Update(0.05f);
  ExpectNear(world.GetPosition(), {5.0f, 0.0f, 0.0f});
  EXPECT_TRUE(world.IsMoving());
  // The clock now reads 110 ms. The exact comparison shows that the position is set to the target
  // and does not run on to 11.
  world.Update(0.06f);
  EXPECT_EQ(world.GetPosition(), glm::vec3(10.0f, 0.0f, 0.0f));
  EXPECT_FALSE(world.IsMoving());
  // Finished: later updates leave it alone.
  world.SetPosition({1.0f, 1.0f, 1.0f});
  world.Update(0.05f);
  EXPECT_EQ(world.GetPosition(), glm::vec3(1.0f, 1.0f, 1.0f));
}

TEST(VRWorldTransformTest, TurnTakesTheShortWayRoundThroughPi) {
  NQ::VRWorldTransform world;
  world.SetRotation(3.0f);
  // The direct way from 3.0 to -3.0 is 6 rad, the way through pi only about 0.283. The absolute
  // value is compared since pi and -pi are the same heading.
  world.TurnTo(-3.0f);
  world.Update(0.05f);
  // Half way between 3.0 and -3.0 the short way is at +-pi, not at 0.
  EXPECT_NEAR(std::fabs(world.GetRotation()), glm::pi<float>(), 1e-4f);
  EXPECT_TRUE(world.IsTurning());
  world.Update(0.06f);
  EXPECT_NEAR(world.GetRotation(), -3.0f, kVectorTolerance);
  EXPECT_FALSE(world.IsTurning());
}

TEST(VRWorldTransformTest, MoveAndTurnShareOneClock) {
  NQ::VRWorldTransform world;
  world.MoveTo({10.0f, 0.0f, 0.0f});
  // At 80 ms the position is 8. After the restart, 50 ms put it back at 5, half way from the
  // original start; continuing from 8 would give 9.
  world.Update(0.08f);
  // Starting the turn restarts the clock of the move, which interpolates
  // from its own start again.
  world.TurnTo(1.0f);
  world.Update(0.05f);
  ExpectNear(world.GetPosition(), {5.0f, 0.0f, 0.0f});
  EXPECT_TRUE(world.IsMoving());
  world.Update(0.06f);
  EXPECT_EQ(world.GetPosition(), glm::vec3(10.0f, 0.0f, 0.0f));
  EXPECT_NEAR(world.GetRotation(), 1.0f, kVectorTolerance);
  EXPECT_FALSE(world.IsMoving() || world.IsTurning());
}

TEST(VRWorldTransformTest, FrameTimesUnderOneMillisecondAddNothing) {
  NQ::VRWorldTransform world;
  world.MoveTo({10.0f, 0.0f, 0.0f});
  // The frames add up to 0.18 s, more than a whole move, but 0.9 ms counts as zero milliseconds
  // each time and the fraction is not carried over.
  for (int i = 0; i < 200; ++i) world.Update(0.0009f);
  EXPECT_EQ(world.GetPosition(), glm::vec3(0.0f));
  EXPECT_TRUE(world.IsMoving());
}

TEST(VRWorldTransformTest, StopLeavesTheTransformWhereItIs) {
  NQ::VRWorldTransform world;
  world.MoveTo({10.0f, 0.0f, 0.0f});
  world.TurnTo(1.0f);
  world.Update(0.05f);
  world.StopTransitions();
  const glm::vec3 position = world.GetPosition();
  const float angle = world.GetRotation();
  // Long enough to finish both transitions had they still been running.
  world.Update(0.2f);
  EXPECT_EQ(world.GetPosition(), position);
  EXPECT_EQ(world.GetRotation(), angle);
}

TEST(VRWorldTransformTest, SetPositionDuringAMoveIsOverwrittenByTheNextUpdate) {
  NQ::VRWorldTransform world;
  world.MoveTo({10.0f, 0.0f, 0.0f});
  // The move keeps the start recorded by MoveTo. Half way from the origin is 5; from -50 it would
  // be -20.
  world.SetPosition({-50.0f, 0.0f, 0.0f});
  world.Update(0.05f);
  ExpectNear(world.GetPosition(), {5.0f, 0.0f, 0.0f});
}

// An idle session keeps counting milliseconds; weeks of frames must not
// overflow the clock, and transitions still run afterwards.
TEST(VRWorldTransformTest, TheIdleClockSaturatesInsteadOfOverflowing) {
  NQ::VRWorldTransform world;
  world.Update(2.0e6f);  // 2e9 ms
  // The sum of 4e9 ms exceeds the signed 32-bit limit of about 2.147e9. MoveTo then restarts the
  // clock, so 50 ms is again half way.
  world.Update(2.0e6f);  // past the 32-bit range
  world.MoveTo({10.0f, 0.0f, 0.0f});
  world.Update(0.05f);
  ExpectNear(world.GetPosition(), {5.0f, 0.0f, 0.0f});
}

TEST(VRWorldTransformTest, TrackingSpaceRoundTripsThroughTheWorld) {
  NQ::VRWorldTransform world;
  world.SetRotation(glm::half_pi<float>());
  world.SetPosition({1.0f, 2.0f, 3.0f});
  // The turn comes first: (1, 0, 0) becomes (0, 1, 0), then the position is added. The inverse has
  // to subtract the position before turning back.
  ExpectNear(world.TransformPoint({1.0f, 0.0f, 0.0f}), {1.0f, 3.0f, 3.0f});

  const struct {
    float angle;
    glm::vec3 position;
  } cases[] = {{0.0f, {0, 0, 0}}, {0.7f, {4, -2, 1}}, {-2.5f, {-3, 8, -6}}, {3.1f, {0.5f, 0.5f, 9}}};
  const glm::vec3 point(2.0f, -1.0f, 0.5f);
  for (const auto& c : cases) {
    world.SetRotation(c.angle);
    world.SetPosition(c.position);
    ExpectNear(world.InverseTransformPoint(world.TransformPoint(point)), point);
  }
}

TEST(VRWorldTransformTest, PosesTurnWithTheTrackingSpace) {
  NQ::VRWorldTransform world;
  world.SetRotation(glm::half_pi<float>());
  world.SetPosition({1.0f, 2.0f, 3.0f});
  // The head's forward axis +X in tracking space faces world +Y.
  world.SetHeadPose(glm::mat4(1.0f));
  ExpectNear(glm::vec3(world.GetRotatedHeadPose()[0]), {0.0f, 1.0f, 0.0f});
  world.SetEyePosition({1.0f, 0.0f, 0.0f});
  world.SetHeadPosition({0.0f, 1.0f, 0.0f});
  // The eye offset turns to (0, 1, 0) and the head offset to (-1, 0, 0) before the position (1, 2,
  // 3) is added.
  ExpectNear(world.GetWorldEyePosition(), {1.0f, 3.0f, 3.0f});
  ExpectNear(world.GetWorldHeadPosition(), {0.0f, 2.0f, 3.0f});
  // The matrix supplies the orientation and the second argument the place: column 3 holds the
  // transformed point, and column 1 shows +Y turned to -X.
  const glm::mat4 pose = world.TransformPose(glm::mat4(1.0f), {1.0f, 0.0f, 0.0f});
  ExpectNear(glm::vec3(pose[3]), {1.0f, 3.0f, 3.0f});
  ExpectNear(glm::vec3(pose[1]), {-1.0f, 0.0f, 0.0f});
  // Rotating the matrix and undoing it returns the first column to +X; the world position plays no
  // part.
  const glm::mat4 turned = world.RotateMatrix(glm::mat4(1.0f));
  ExpectNear(glm::vec3(world.InverseRotateMatrix(turned)[0]), {1.0f, 0.0f, 0.0f});
}

}  // namespace
