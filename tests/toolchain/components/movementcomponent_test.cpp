// Dragging the world with the trigger through the OpenVR back end: the
// origin follows the hand against the world's turn, the grab ends on the
// grabbing hand's grip or trigger, passes between the hands, pauses under
// an open radial menu, and nothing is handled with GrabMove off or in
// mirror mode.
#include "toolchain/components/movementcomponent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/glmexpect.h"
#include "support/headsetrig.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using namespace NQ::OpenVR;
using NQ::VR::IController;
using testing_support::HeadsetRig;

constexpr float kDragFrame = 0.016f;
const glm::vec3 kDragRightHand(0.2f, 0.3f, 1.0f);
const glm::vec3 kDragLeftHand(-0.2f, 0.3f, 1.0f);
// The step lies along x alone, so a quarter turn of the world puts it wholly on y and a missing or
// reversed turn cannot pass by chance.
const glm::vec3 kDragStep(0.1f, 0.0f, 0.0f);

// Both hands are posed before the rig starts, so the first frame already finds them in place.
// GrabMove is switched on here, and the last test overrides it.
class MovementTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_.PoseHand(true, kDragRightHand);
    rig_.PoseHand(false, kDragLeftHand);
    rig_.Start();
    rig_.GetCore().GetFlipMenu()->SetGrabToMove(true);
  }
  NQ::VRWorldTransform& World() { return *rig_.GetCore().GetVRWorldTransform(); }
  // The button change is followed by one frame, so a check after this call sees the state once the
  // tools have had their update.
  void Button(bool right, uint32_t button, bool press) {
    press ? rig_.Press(right, button) : rig_.Unpress(right, button);
    rig_.Frame(kDragFrame);
  }
  void MoveHand(bool right, const glm::vec3& position) {
    rig_.PoseHand(right, position);
    rig_.Frame(kDragFrame);
  }
  // Moves the hand by kDragStep and answers how far the origin went.
  glm::vec3 DragBy(bool right, const glm::vec3& from) {
    // Measuring a difference lets a test drag several times without resetting the origin. The hand
    // is set to an absolute position, so `from` must be where it stands now, or it travels more or
    // less than one step.
    const glm::vec3 before = World().GetPosition();
    MoveHand(right, from + kDragStep);
    return World().GetPosition() - before;
  }
  void TearDown() override {
    // The grab is the process's: leave it ended for the next test.
    rig_.Unpress(true, kAxis1Button);
    rig_.Unpress(false, kAxis1Button);
    rig_.Frame(kDragFrame);
    // IsGrabbing is static, so a grab left running would reach the next test. Checking here makes
    // the test that leaked it fail.
    EXPECT_FALSE(MovementComponent::IsGrabbing());
  }

  HeadsetRig rig_{"HTC"};
};

TEST_F(MovementTest, TheOriginMovesAgainstTheHandTurnedByTheWorldsAngle) {
  struct Case {
    float angle;
    glm::vec3 originStep;
  };
  // The origin goes by the hand's step turned by the world's angle and negated. At angle 0 the
  // step (0.1, 0, 0) gives (-0.1, 0, 0); at a quarter turn it becomes (0, 0.1, 0) and gives (0,
  // -0.1, 0).
  for (const Case& c : {Case{0.0f, {-0.1f, 0.0f, 0.0f}}, Case{static_cast<float>(M_PI) / 2.0f, {0.0f, -0.1f, 0.0f}}}) {
    World().SetRotation(c.angle);
    Button(true, kAxis1Button, true);
    EXPECT_TRUE(MovementComponent::IsGrabbing());
    testing_support::ExpectNear(DragBy(true, kDragRightHand), c.originStep);
    Button(true, kAxis1Button, false);
    // With the trigger up the hand goes on from its first step to its second, and the origin must
    // stay. The hand then returns to its start ungrabbed, so the next angle begins from the same
    // pose.
    testing_support::ExpectNear(DragBy(true, kDragRightHand + kDragStep), glm::vec3(0.0f));
    MoveHand(true, kDragRightHand);
  }
}

TEST_F(MovementTest, TheGrabbingHandsGripEndsTheGrabButTheOtherHandsReleaseDoesNot) {
  Button(true, kAxis1Button, true);
  MovementComponent* left = rig_.ActiveTool(false)->GetComponent<MovementComponent>();
  // The left component is called directly because the left trigger was never pressed in this test.
  // False means that a release by the hand that does not hold the world is left unhandled.
  EXPECT_FALSE(left->OnButtonUnpress(rig_.GetToolchain().GetLeftController(), rig_.GetToolchain().GetRightController(),
                                     IController::Trigger));
  Button(false, kAxis1Button, false);
  EXPECT_TRUE(MovementComponent::IsGrabbing());
  EXPECT_TRUE(MovementComponent::IsGrabbingHandRight());

  // The right trigger stays down through the grip's press and release. The drag below therefore
  // also shows that a trigger still held does not start the grab again.
  Button(true, kGripButton, true);
  Button(true, kGripButton, false);
  EXPECT_FALSE(MovementComponent::IsGrabbing());
  testing_support::ExpectNear(DragBy(true, kDragRightHand), glm::vec3(0.0f));
}

TEST_F(MovementTest, TheGrabPassesToTheOtherTriggerAndBackAnchoredWhereEachHandIs) {
  Button(false, kAxis1Button, true);
  testing_support::ExpectNear(DragBy(false, kDragLeftHand), -kDragStep);
  const glm::vec3 leftHeld = kDragLeftHand + kDragStep;

  // The left trigger is still down when the right one is pressed, so the newer press takes the
  // world over. That held left trigger is what the grab falls back to later.
  Button(true, kAxis1Button, true);
  EXPECT_TRUE(MovementComponent::IsGrabbingHandRight());
  // The text is added to failures reported from here to the end of the test, which tells apart
  // drag checks that otherwise look the same.
  SCOPED_TRACE("the left hand let go of the world");
  testing_support::ExpectNear(DragBy(false, leftHeld), glm::vec3(0.0f));
  testing_support::ExpectNear(DragBy(true, kDragRightHand), -kDragStep);

  Button(true, kAxis1Button, false);
  EXPECT_TRUE(MovementComponent::IsGrabbing());
  EXPECT_FALSE(MovementComponent::IsGrabbingHandRight());
  testing_support::ExpectNear(DragBy(true, kDragRightHand + kDragStep), glm::vec3(0.0f));
  SCOPED_TRACE("anchored where it was");
  // The left hand stands two steps from its start, the second taken while the right hand held the
  // world. Its third step must move the origin by one step, -0.1 in x.
  testing_support::ExpectNear(DragBy(false, leftHeld + kDragStep), -kDragStep);
}

TEST_F(MovementTest, NothingMovesWhileTheGrabbingHandsRadialMenuIsOpen) {
  VirtualDisplay* display = rig_.GetCore().GetVirtualDisplay();
  Button(true, kAxis1Button, true);
  // The menu opens after the press, so this checks a pause in a running grab and not a grab that
  // was refused.
  display->SetViewVisible(11, true);
  ASSERT_TRUE(display->IsViewVisible(11));
  testing_support::ExpectNear(DragBy(true, kDragRightHand), glm::vec3(0.0f));
  display->SetViewVisible(11, false);
  // Following again from the grab's anchor: the whole travel since then.
  MoveHand(true, kDragRightHand + 2.0f * kDragStep);
  // The position is compared directly, so the origin must start the test at zero. The hand went
  // from x 0.2 to 0.4, half of it under the open menu, and the origin ends at -0.2.
  testing_support::ExpectNear(World().GetPosition(), -2.0f * kDragStep);
}

TEST_F(MovementTest, WithGrabMoveOffOrInMirrorModeThePressIsNotHandled) {
  for (bool mirror : {false, true}) {
    // One flag drives both settings, so each pass has a single reason to refuse: first GrabMove
    // off with mirror mode off, then GrabMove on with mirror mode on.
    rig_.GetCore().GetFlipMenu()->SetGrabToMove(mirror);
    rig_.GetCore().GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::IsMirrorModeEnabled,
                                                       mirror ? 1 : 0);
    const NQ::VR::IControllerPtr right = rig_.GetToolchain().GetRightController();
    MovementComponent* movement = rig_.ActiveTool(true)->GetComponent<MovementComponent>();
    ASSERT_NE(movement, nullptr);
    // The press gets no frame yet, so the direct call below reads the component's answer first.
    // The frame after it then goes through the toolchain with the trigger held, and that must not
    // start a grab either.
    rig_.Press(true, kAxis1Button);
    EXPECT_FALSE(movement->OnButtonPress(right, rig_.GetToolchain().GetLeftController(), IController::Trigger));
    rig_.Frame(kDragFrame);
    EXPECT_FALSE(MovementComponent::IsGrabbing()) << mirror;
    testing_support::ExpectNear(DragBy(true, kDragRightHand), glm::vec3(0.0f));
    Button(true, kAxis1Button, false);
    MoveHand(true, kDragRightHand);
  }
  // The last pass leaves the field at 1, so it is cleared before TearDown runs its frame.
  rig_.GetCore().GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::IsMirrorModeEnabled, 0);
}

}  // namespace
