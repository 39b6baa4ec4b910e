// The desktop view's head pose: whatever the world's turn, turned into the
// world it looks along the camera's direction.
#include "nqframework/nqvr/eyepose.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace {

// Checks DesktopHeadPose by turning its result by the world's angle about z and comparing where it
// then looks with the wanted direction. The parameter cases pair directions with turns; a last
// test ties the function to DesktopEyePose.
struct PoseCase {
  glm::vec3 direction;
  float worldAngle;
};

class DesktopHeadPoseTest : public testing::TestWithParam<PoseCase> {};

glm::vec3 WorldForward(const glm::mat4& pose, float worldAngle) {
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), worldAngle, glm::vec3(0.0f, 0.0f, 1.0f));
  // The view looks along its own -z, and w = 0 makes this a direction, so the pose's translation
  // has no effect.
  return glm::vec3(turn * pose * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
}

TEST_P(DesktopHeadPoseTest, TurnedIntoTheWorldItLooksAlongTheDirection) {
  const auto [direction, angle] = GetParam();
  const glm::mat4 pose = NQ::DesktopHeadPose(direction, angle);
  const glm::vec3 forward = WorldForward(pose, angle);
  EXPECT_NEAR(glm::distance(forward, glm::normalize(direction)), 0.0f, 1e-5f);
  // Upright: the head's up has no part across the view and points up.
  const glm::vec3 right = glm::vec3(pose[0]);
  EXPECT_NEAR(right.z, 0.0f, 1e-5f);
  EXPECT_GT(glm::vec3(pose[1]).z, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    DirectionsAndTurns, DesktopHeadPoseTest,
    testing::Values(PoseCase{{0.0f, 1.0f, 0.0f}, 0.0f}, PoseCase{{0.0f, 1.0f, 0.0f}, 1.5707964f},
                    PoseCase{{1.0f, 0.0f, 0.0f}, 0.0f}, PoseCase{{1.0f, 0.0f, 0.0f}, -2.0f},
                    PoseCase{{-0.6f, -0.6f, 0.5291503f}, 0.7f}, PoseCase{{0.0f, -1.0f, 0.0f}, -1.5707964f}));

TEST(DesktopEyePoseTest, AWorldTurnedAQuarterLessThanTheHeadingGivesTheEyePose) {
  const glm::vec3 direction(0.6f, 0.48f, 0.64f);
  // The heading is counted from the x axis but an unturned view faces +y, hence the quarter turn
  // taken off: a direction of +y has heading 1.5708 and gives angle 0.
  const float angle = std::atan2(direction.y, direction.x) - 1.5707964f;
  const glm::mat4 expected = NQ::DesktopEyePose(direction);
  const glm::mat4 pose = NQ::DesktopHeadPose(direction, angle);
  // Comparing all four columns covers the translation as well as the rotation.
  for (int column = 0; column < 4; ++column) {
    EXPECT_NEAR(glm::distance(pose[column], expected[column]), 0.0f, 1e-5f) << "column " << column;
  }
}

}  // namespace
