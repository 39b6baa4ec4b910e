// The hand controllers' default pose setters: the blend by
// "controllerSmoothing", the first pose taken whole, the shorter arc, and
// the settings that must not smooth (1, below 1, not a number).
#include "nqframework/nqvr/vrcontroller.h"

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "support/freshsettings.h"

namespace {

// A tracked hand: the interface's own setters, as the headset back ends
// keep them.
struct SmoothedTestHand : NQ::VR::FakeController {
  SmoothedTestHand() : FakeController("right", 1) {}
  void SetPosition(const glm::vec3& p) override { IController::SetPosition(p); }
  void SetRotation(const glm::mat4& r) override { IController::SetRotation(r); }
};

glm::mat4 TurnAboutZ(float radians) { return glm::rotate(glm::mat4(1.0f), radians, glm::vec3(0.0f, 0.0f, 1.0f)); }

class ControllerSmoothingTest : public testing::Test {
 protected:
  void Smoothing(float value) { ConfigManager::SetFloatVariable("controllerSmoothing", value); }
  testing_support::FreshSettings settings_;
  SmoothedTestHand hand_;
};

struct CopyCase {
  const char* label;
  float smoothing;
};

TEST_F(ControllerSmoothingTest, SettingsThatDoNotSmoothCopyThePoseWholeTranslationIncluded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const CopyCase& c : {CopyCase{"one", 1.0f}, CopyCase{"a half", 0.5f}, CopyCase{"zero", 0.0f},
                            CopyCase{"negative", -3.0f}, CopyCase{"not a number", nan}}) {
    SCOPED_TRACE(c.label);
    Smoothing(1.0f);
    hand_.SetPosition(glm::vec3(1.0f, 1.0f, 1.0f));
    hand_.SetRotation(TurnAboutZ(0.3f));
    Smoothing(c.smoothing);
    hand_.SetPosition(glm::vec3(5.0f, -2.0f, 0.5f));
    EXPECT_EQ(hand_.GetPosition(), glm::vec3(5.0f, -2.0f, 0.5f));
    glm::mat4 posed = TurnAboutZ(1.2f);
    posed[3] = glm::vec4(7.0f, 8.0f, 9.0f, 1.0f);
    hand_.SetRotation(posed);
    EXPECT_EQ(hand_.GetOrientation(), posed);
  }
}

TEST_F(ControllerSmoothingTest, TwoMovesHalfWayAndEqualUpdatesLeaveTwoToTheMinusNOfTheDistance) {
  Smoothing(2.0f);
  hand_.SetPosition(glm::vec3(1.0f, 0.0f, 0.0f));  // the first pose, taken whole
  EXPECT_EQ(hand_.GetPosition(), glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::vec3 target(1.0f, 4.0f, -8.0f);
  const float first = glm::length(target - hand_.GetPosition());
  for (int n = 1; n <= 6; ++n) {
    hand_.SetPosition(target);
    EXPECT_NEAR(glm::length(target - hand_.GetPosition()), first * std::ldexp(1.0f, -n), 1e-5f) << n;
  }
}

TEST_F(ControllerSmoothingTest, TheFirstRotationIsTakenWholeThenEachCallTurnsHalfWay) {
  Smoothing(2.0f);
  const glm::mat4 quarter = TurnAboutZ(glm::half_pi<float>());
  hand_.SetRotation(quarter);
  EXPECT_EQ(hand_.GetOrientation(), quarter);
  glm::mat4 back(1.0f);
  back[3] = glm::vec4(3.0f, 3.0f, 3.0f, 1.0f);
  hand_.SetRotation(back);
  const glm::mat4& eighth = hand_.GetOrientation();
  EXPECT_NEAR(eighth[0][0], std::cos(glm::quarter_pi<float>()), 1e-5f);
  EXPECT_NEAR(eighth[0][1], std::sin(glm::quarter_pi<float>()), 1e-5f);
  // A smoothed rotation has no translation.
  EXPECT_EQ(eighth[3], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

// 170 degrees to -170 degrees about z: the quaternions lie on opposite
// sides (q and nearly -q), and half way along the shorter arc is 180
// degrees, not the long way round through 0.
TEST_F(ControllerSmoothingTest, OppositeQuaternionsTakeTheShorterArc) {
  Smoothing(2.0f);
  const float nearlyHalfTurn = glm::radians(170.0f);
  hand_.SetRotation(TurnAboutZ(nearlyHalfTurn));
  hand_.SetRotation(TurnAboutZ(-nearlyHalfTurn));
  EXPECT_NEAR(hand_.GetOrientation()[0][0], -1.0f, 1e-4f);
  EXPECT_NEAR(hand_.GetOrientation()[0][1], 0.0f, 1e-4f);
  // The same turn given as the other quaternion sign does not move it.
  const glm::quat q = glm::angleAxis(0.8f, glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
  Smoothing(1.0f);
  hand_.SetRotation(glm::mat4_cast(q));
  Smoothing(2.0f);
  hand_.SetRotation(glm::mat4_cast(-q));
  const glm::mat4 expected = glm::mat4_cast(q);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) EXPECT_NEAR(hand_.GetOrientation()[column][row], expected[column][row], 1e-5f);
  }
}

TEST(FakeControllerTest, PosesAreCopiedWhateverTheSmoothing) {
  testing_support::FreshSettings settings;
  ConfigManager::SetFloatVariable("controllerSmoothing", 4.0f);
  NQ::VR::FakeController fake("left", 0);
  fake.SetPosition(glm::vec3(2.0f, 0.0f, 0.0f));
  fake.SetPosition(glm::vec3(4.0f, 0.0f, 0.0f));
  EXPECT_EQ(fake.GetPosition(), glm::vec3(4.0f, 0.0f, 0.0f));
  fake.SetRotation(TurnAboutZ(0.5f));
  fake.SetRotation(TurnAboutZ(1.5f));
  EXPECT_EQ(fake.GetOrientation(), TurnAboutZ(1.5f));
  EXPECT_FALSE(fake.GetIsRightHand());
}

}  // namespace
