// Snap turns, teleport aiming and free flight through the OpenVR back end:
// thumbstick flicks (Oculus), touchpad swipes (HTC), the block after
// another user of the stick, the rooms that forbid turning, the stick's
// teleport gesture, and the flight's speed ramp.
#include "toolchain/components/swipecontrolcomponent.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/glmexpect.h"
#include "support/headsetrig.h"
#include "toolchain/components/swipehandler.h"
#include "toolchain/components/teleportcomponent.h"
#include "toolchain/tool.h"

namespace {

using namespace NQ::OpenVR;
using testing_support::HeadsetRig;

// Each Stick call runs one frame of this length, so a swipe of 4 calls lasts 0.2 s and one of 8
// calls 0.4 s.
constexpr float kSwipeFrame = 0.05f;
// Pi / 4 is 45 degrees, an eighth of a full circle. The tests expect it negative for a move to the
// right and positive for one to the left.
constexpr float kQuarterTurn = static_cast<float>(M_PI) / 4.0f;

// rig_ is null until StartWith has run, so each test calls StartWith before the other helpers.
class SwipeControlTest : public testing::Test {
 protected:
  void StartWith(const std::string& maker) {
    // Destroys the old rig before the new one is built. Assigning alone would construct the second
    // rig while the first still existed.
    rig_.reset();
    rig_ = std::make_unique<HeadsetRig>(maker);
    // The head off the tracking origin, so that a turn about the origin
    // alone would move it.
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.4f, -0.3f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.5f, 0.1f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.2f, 0.1f, 1.1f));
    rig_->Start();
    // Set on each start because the test of the blocking settings turns it off in its last case.
    ConfigManager::SetBoolVariable("primarySwipeToRotate", true);
    // The poses reach the world transform with a frame, so headBefore_ can be read only after this
    // one.
    rig_->Frame(kSwipeFrame);
    headBefore_ = World().GetWorldHeadPosition();
  }
  NQ::VRWorldTransform& World() { return *rig_->GetCore().GetVRWorldTransform(); }
  // Looked up anew on each call, because StartWith replaces the rig and with it the tool.
  SwipeControlComponent* Swipe() { return rig_->ActiveTool(true)->GetSwipeControl(); }
  void Stick(float x, float y) {
    rig_->SetStick(true, glm::vec2(x, y));
    rig_->Frame(kSwipeFrame);
  }
  // Lets a started turn finish and checks that the head kept its place.
  void ExpectTurnedBy(float angle) {
    // 0.1 s is also the time in which an unwanted turn would show when the expected angle is 0.
    rig_->Frame(0.1f);
    EXPECT_NEAR(World().GetRotation(), angle, 1e-5f);
    testing_support::ExpectNear(World().GetWorldHeadPosition(), headBefore_);
  }

  std::unique_ptr<HeadsetRig> rig_;
  glm::vec3 headBefore_{0.0f};
};

TEST_F(SwipeControlTest, AThumbstickFlickTurnsOnlyOnceTheStickComesBack) {
  StartWith("Oculus");
  ASSERT_TRUE(Swipe()->IsThumbstickActive());
  Stick(0.9f, 0.0f);
  Stick(0.7f, 0.0f);
  rig_->Frame(0.1f);
  EXPECT_EQ(World().GetRotation(), 0.0f) << "still outside 0.6 of the centre";
  Stick(0.5f, 0.0f);
  ExpectTurnedBy(-kQuarterTurn);

  // A second flick needs nothing else; to the left it turns back.
  Stick(-0.9f, 0.0f);
  // The angles add up: -45 degrees from the first flick plus 45 from this one gives the 0 expected
  // below.
  Stick(0.0f, 0.0f);
  ExpectTurnedBy(0.0f);
}

TEST_F(SwipeControlTest, AfterNotifyHandlerTheStickMustRestBeforeItTurnsAgain) {
  StartWith("Oculus");
  Stick(0.9f, 0.0f);
  // Comes while the stick is out at 0.9, so the return to 0.5, which ended a flick in the test
  // before, must now do nothing.
  Swipe()->NotifyHandler();
  Stick(0.5f, 0.0f);
  Stick(0.9f, 0.0f);
  Stick(0.5f, 0.0f);
  Stick(-0.9f, 0.3f);
  // 0.3 from the centre is the nearest the stick has come so far and does not count as rest. The
  // (0.1, 0.1) further down, about 0.14 away, does.
  Stick(0.3f, 0.0f);
  rig_->Frame(0.1f);
  EXPECT_EQ(World().GetRotation(), 0.0f) << "never at rest since the suppression";

  Stick(0.1f, 0.1f);
  Stick(0.9f, 0.0f);
  Stick(0.1f, 0.0f);
  ExpectTurnedBy(-kQuarterTurn);
}

TEST_F(SwipeControlTest, OnlyAQuickLongStraightTouchpadSwipeTurns) {
  struct Case {
    int frames;
    glm::vec2 from;
    glm::vec2 to;
    bool turns;
  };
  // 0.2 s and 0.4 s; 0.8 and 0.3 long; along x and diagonal.
  for (const Case& c : {Case{4, {-0.4f, 0.0f}, {0.4f, 0.0f}, true}, Case{8, {-0.4f, 0.0f}, {0.4f, 0.0f}, false},
                        Case{4, {-0.15f, 0.0f}, {0.15f, 0.0f}, false}, Case{4, {-0.4f, -0.4f}, {0.4f, 0.4f}, false},
                        Case{4, {0.4f, 0.1f}, {-0.4f, 0.0f}, true}}) {
    StartWith("HTC");
    ASSERT_FALSE(Swipe()->IsThumbstickActive());
    rig_->SetStick(true, c.from);
    rig_->Touch(true, kAxis0Button);
    // A frame of no length lets the touch land at c.from without using up any of the swipe's time.
    rig_->Frame(0.0f);
    for (int frame = 0; frame < c.frames; ++frame) Stick(c.to.x, c.to.y);
    rig_->Untouch(true, kAxis0Button);
    rig_->Frame(0.0f);
    // The sign follows the x direction: the last case runs from 0.4 to -0.4 and expects +45
    // degrees, its 0.1 of y drift being small enough to pass as straight.
    const float expected = !c.turns ? 0.0f : (c.to.x > c.from.x ? -kQuarterTurn : kQuarterTurn);
    ExpectTurnedBy(expected);
  }
}

TEST_F(SwipeControlTest, NoTurnInDemoModeMirrorModeOrWithTheHandsSettingOff) {
  for (int blocker = 0; blocker < 3; ++blocker) {
    StartWith("Oculus");
    if (blocker == 0) ConfigManager::SetBoolVariable("demoMode", true);
    if (blocker == 1)
      rig_->GetCore().GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::IsMirrorModeEnabled, 1);
    if (blocker == 2) ConfigManager::SetBoolVariable("primarySwipeToRotate", false);
    Stick(0.9f, 0.0f);
    Stick(0.0f, 0.0f);
    ExpectTurnedBy(0.0f);
    // StartWith does not set this one back. Left on, it would block the turns of the later cases
    // and hide whether their own blocker works.
    ConfigManager::SetBoolVariable("demoMode", false);
  }
}

TEST_F(SwipeControlTest, GripAndAForwardStickAimTheTeleportWhichTheStickBackOrAnotherButtonEnds) {
  StartWith("Oculus");
  TeleportComponent* teleport = rig_->ActiveTool(true)->GetTeleport();
  rig_->Press(true, kGripButton);
  Stick(0.0f, 0.9f);
  EXPECT_TRUE(teleport->IsAiming());
  Stick(0.0f, 0.1f);
  EXPECT_FALSE(teleport->IsAiming()) << "released";

  Stick(0.0f, 0.9f);
  ASSERT_TRUE(teleport->IsAiming());
  rig_->Unpress(true, kGripButton);
  // The grip is already up and the stick still forward at 0.9, so the end of the aim can come only
  // from this button.
  rig_->Press(true, kAxis1Button);
  rig_->Frame(kSwipeFrame);
  EXPECT_FALSE(teleport->IsAiming()) << "a trigger without the grip cancels";
  Stick(0.0f, 0.1f);
  rig_->Frame(0.2f);
  testing_support::ExpectNear(World().GetPosition(), glm::vec3(0.0f));
}

TEST_F(SwipeControlTest, FlightAlongAnUpwardControllerRampsItsSpeedByTheFrameTimeUpToTwo) {
  StartWith("Oculus");
  ConfigManager::SetBoolVariable("primaryFreeFly", true);
  // Pointing straight up: the controller's -z axis along world +z.
  const glm::mat4 up = glm::rotate(glm::mat4(1.0f), static_cast<float>(M_PI), glm::vec3(1.0f, 0.0f, 0.0f));
  rig_->PoseHand(true, glm::vec3(0.5f, 0.1f, 1.1f), up);
  rig_->Press(true, kGripButton);
  rig_->SetStick(true, glm::vec2(0.0f, 0.9f));
  // Starts the flight with no time passing, so the loop below begins at speed 0.
  rig_->Frame(0.0f);
  const auto* handler = Swipe()->GetActiveHandler();
  // Head to hand is (0.1, 0.4, -0.5), about 0.648 m. The flight's velocity scales with half of
  // this distance.
  const float reach = glm::distance(glm::vec3(0.4f, -0.3f, 1.6f), glm::vec3(0.5f, 0.1f, 1.1f));
  for (float expected : {0.5f, 1.0f, 1.5f, 2.0f, 2.0f}) {
    const glm::vec3 before = World().GetPosition();
    rig_->Frame(0.5f);
    EXPECT_FLOAT_EQ(handler->GetFlySpeed(), expected);
    // The speed grows before the move of the same frame: the first step covers 0.5 * 0.648 * 0.5 *
    // 0.5, about 0.081 m, and a step at full speed about 0.324 m.
    testing_support::ExpectNear(World().GetPosition() - before, glm::vec3(0.0f, 0.0f, 0.5f * reach * expected * 0.5f));
  }
  Stick(0.0f, 0.1f);
  EXPECT_EQ(handler->GetFlySpeed(), 0.0f);
  const glm::vec3 landed = World().GetPosition();
  rig_->Frame(0.5f);
  testing_support::ExpectNear(World().GetPosition(), landed);
}

}  // namespace
