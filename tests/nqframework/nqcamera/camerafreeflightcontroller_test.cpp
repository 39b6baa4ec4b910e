/*
 * Publishes input events and checks where the controller flies the shared world transform and
 * where the camera then looks. Events reach the controller through its subscriptions and set its
 * movement and mouse-look state; held keys and stick values act in Update, which scales them by
 * the frame time, while a mouse drag turns the view as soon as its event arrives. The world
 * transform and camera are read back as the results. A right turn shows twice: in the camera's
 * direction and as a negative world angle. The last test works without a camera and calls the
 * event handlers directly.
 */
#include "nqframework/nqcamera/camerafreeflightcontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/gtc/constants.hpp>

#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "support/glmexpect.h"

namespace {

using testing_support::ExpectNear;

using NQ::BasicEvents::OnJoystickMoveEvent;
using NQ::BasicEvents::OnKeyEvent;
using NQ::BasicEvents::OnMouseButtonEvent;
using NQ::BasicEvents::OnMouseMoveEvent;

using testing_support::kVectorTolerance;

// The desktop set-up: the controller flies the world transform, derives the
// main camera (up +Z, looking along +Y) and hears input through the event
// manager, as start-up wires it.
class FreeFlightTest : public testing::Test {
 protected:
  // The controller holds pointers to world_ and camera_ and is subscribed to events_. It is
  // declared after all three, so it is built last and destroyed first; moving it up in the class
  // would break that order.
  FreeFlightTest() : controller_(std::make_unique<NQ::CameraFreeFlightController>(&world_)) {
    camera_.SetUp({0.0f, 0.0f, 1.0f});
    camera_.SetDirection({0.0f, 1.0f, 0.0f});
    controller_->SetCamera(&camera_);
    // At one unit per second, the expected displacements equal the seconds passed to Update.
    controller_->SetMoveSpeed(1.0f);
    events_.Subscribe<OnKeyEvent>(controller_.get(), NQ::kAllEventCategories);
    events_.Subscribe<OnMouseButtonEvent>(controller_.get(), NQ::kAllEventCategories);
    events_.Subscribe<OnMouseMoveEvent>(controller_.get(), NQ::kAllEventCategories);
    events_.Subscribe<OnJoystickMoveEvent>(controller_.get(), NQ::kAllEventCategories);
  }

  // In these tests action 1 presses and 2 releases, for keys and buttons alike.
  void Key(int key, int action) { events_.Publish(OnKeyEvent{key, 0, action}, NQ::kAllEventCategories); }
  void Button(uint8_t button, int action) {
    events_.Publish(OnMouseButtonEvent{button, action}, NQ::kAllEventCategories);
  }
  // Positions are absolute, so a drag is the difference between two calls.
  void MouseTo(float x, float y) { events_.Publish(OnMouseMoveEvent{x, y, 800, 600}, NQ::kAllEventCategories); }
  // Sends all four axes at once: an axis passed as zero returns to rest, which ends its earlier
  // movement.
  void Stick(float a0, float a1, float a2, float a3) {
    events_.Publish(OnJoystickMoveEvent{{a0, a1, a2, a3}}, NQ::kAllEventCategories);
  }

  NQ::EventManager events_;
  NQ::VRWorldTransform world_;
  NQ::Camera camera_;
  std::unique_ptr<NQ::CameraFreeFlightController> controller_;
};

TEST_F(FreeFlightTest, EachMovementKeyFliesOneUnitPerSecondItsWay) {
  // Two key codes serve each of the six directions. The displacements hold for the start view,
  // where forward is +Y, right is +X and up is +Z.
  const struct {
    int key;
    glm::vec3 displacement;
  } cases[] = {{3, {0, 1, 0}},  {34, {0, 1, 0}},  {5, {0, -1, 0}}, {35, {0, -1, 0}},
               {4, {-1, 0, 0}}, {32, {-1, 0, 0}}, {6, {1, 0, 0}},  {33, {1, 0, 0}},
               {7, {0, 0, 1}},  {69, {0, 0, 1}},  {8, {0, 0, -1}}, {70, {0, 0, -1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The same controller serves all cases, so the position starts over here and the release below
    // must leave no movement behind for the next key.
    world_.SetPosition(glm::vec3(0.0f));
    Key(c.key, 1);
    EXPECT_TRUE(controller_->IsMoving());
    controller_->Update(1.0f, false);
    Key(c.key, 2);
    EXPECT_FALSE(controller_->IsMoving());
    ExpectNear(world_.GetPosition(), c.displacement);
  }
}

TEST_F(FreeFlightTest, OppositeKeysCancelAndRepeatsAndOtherKeysAreIgnored) {
  // Keys 3 and 5 fly along +Y and -Y. With both held the two displacements sum to zero, and key 9
  // has no direction to add.
  Key(3, 1);
  Key(5, 1);
  Key(9, 1);
  controller_->Update(1.0f, false);
  ExpectNear(world_.GetPosition(), glm::vec3(0.0f));
  Key(3, 2);
  Key(5, 2);
  Key(3, 4);  // a repeat does not press
  EXPECT_FALSE(controller_->IsMoving());
}

TEST_F(FreeFlightTest, CameraFollowsTheWorldEyeEveryUpdate) {
  // The eye sits 1.5 above the tracking origin. Flying at speed 2 for 0.5 s moves the world by 1
  // along +Y, and the camera lands on world position plus eye offset, (0, 1, 1.5).
  world_.SetEyePosition({0.0f, 0.0f, 1.5f});
  Key(3, 1);
  controller_->SetMoveSpeed(2.0f);
  controller_->Update(0.5f, false);
  ExpectNear(world_.GetPosition(), {0.0f, 1.0f, 0.0f});
  ExpectNear(camera_.GetPosition(), {0.0f, 1.0f, 1.5f});
}

TEST_F(FreeFlightTest, StickHasADeadZoneAndScalesSpeed) {
  Stick(0.0f, 0.05f, 0.0f, 0.0f);
  EXPECT_FALSE(controller_->IsMoving());
  controller_->Update(1.0f, false);
  ExpectNear(world_.GetPosition(), glm::vec3(0.0f));
  // Outside the dead zone the axis value counts in full: 0.5 at speed 1 for 1 s gives 0.5 units.
  // Rescaling from the edge of the dead zone would give less and fail here.
  Stick(0.5f, 0.5f, 0.0f, 0.0f);
  controller_->Update(1.0f, false);
  // Axis 0 slides (positive to the right), axis 1 flies forward.
  ExpectNear(world_.GetPosition(), {0.5f, 0.5f, 0.0f});
}

TEST_F(FreeFlightTest, StickTurnsTheViewAndTheWorldTogether) {
  Stick(0.0f, 0.0f, 0.5f, 0.0f);
  controller_->Update(0.4f, false);
  // Yaw 0.5 x 0.4 s = 0.2 rad to the right.
  ExpectNear(camera_.GetDirection(), {std::sin(0.2f), std::cos(0.2f), 0.0f});
  // World angles grow to the left, counterclockwise seen from +Z, so a turn to the right is
  // negative.
  EXPECT_NEAR(world_.GetRotation(), -0.2f, kVectorTolerance);
}

TEST_F(FreeFlightTest, RightButtonDragTurnsTheView) {
  // The move before the press sets the point the drag is measured from. The following 100 pixels
  // turn the view by 0.2 rad, or 0.002 rad a pixel.
  MouseTo(0.0f, 0.0f);
  Button(1, 1);
  EXPECT_TRUE(controller_->IsMouseLook());
  MouseTo(100.0f, 0.0f);
  ExpectNear(camera_.GetDirection(), {std::sin(0.2f), std::cos(0.2f), 0.0f});
  EXPECT_NEAR(world_.GetRotation(), -0.2f, kVectorTolerance);
  // Moving down looks down.
  MouseTo(100.0f, 50.0f);
  // At the yaw's rate, 50 pixels are 0.1 rad and z is about -0.0998, so the bound leaves a little
  // room.
  EXPECT_LT(camera_.GetDirection().z, -0.09f);
  Button(1, 2);
  const glm::vec3 direction = camera_.GetDirection();
  MouseTo(300.0f, 300.0f);
  ExpectNear(camera_.GetDirection(), direction);
}

TEST_F(FreeFlightTest, PitchOverTheVerticalIsRefusedButTheYawApplies) {
  // From a level view a pitch of 2 rad would pass the vertical at about 1.571. It is dropped
  // whole, not clamped, so z stays 0 while the yaw of 0.1 is kept.
  controller_->Rotate({0.1f, 2.0f});
  ExpectNear(camera_.GetDirection(), {std::sin(0.1f), std::cos(0.1f), 0.0f});
  EXPECT_NEAR(world_.GetRotation(), -0.1f, kVectorTolerance);
  // Negative pitch looks up. One rad from level stays short of the vertical, so it applies and z
  // becomes sin(1), about 0.84.
  controller_->Rotate({0.0f, -1.0f});
  EXPECT_NEAR(camera_.GetDirection().z, std::sin(1.0f), kVectorTolerance);
}

TEST_F(FreeFlightTest, MiddleButtonEndsMouseLookAndKeepsItOff) {
  Button(1, 1);
  Button(2, 1);
  EXPECT_FALSE(controller_->IsMouseLook());
  // Releasing and pressing the right button again is not enough while the middle button is down;
  // its release has to come first.
  Button(1, 2);
  Button(1, 1);
  EXPECT_FALSE(controller_->IsMouseLook());
  Button(2, 2);
  Button(1, 1);
  EXPECT_TRUE(controller_->IsMouseLook());
  // The second argument resets mouse look, even in a frame of zero length.
  controller_->Update(0.0f, true);
  EXPECT_FALSE(controller_->IsMouseLook());
}

TEST_F(FreeFlightTest, BlockedIgnoresKeysAndMouseButStillHearsTheStick) {
  // The key goes down before the block, so blocking has to clear movement already in progress as
  // well as refuse new presses.
  Key(3, 1);
  controller_->SetBlocked(true);
  EXPECT_FALSE(controller_->IsMoving());
  Key(4, 1);
  Button(1, 1);
  EXPECT_FALSE(controller_->IsMoving());
  EXPECT_FALSE(controller_->IsMouseLook());
  Stick(0.0f, 1.0f, 0.0f, 0.0f);
  controller_->Update(1.0f, false);
  ExpectNear(world_.GetPosition(), {0.0f, 1.0f, 0.0f});
}

TEST_F(FreeFlightTest, DisabledNeitherMovesNorTurnsButKeepsTheCameraOnTheEye) {
  controller_->SetDisabled(true);
  Key(3, 1);
  // Full yaw for one second would turn the view by 1 rad if the controller were enabled.
  Stick(0.0f, 0.0f, 1.0f, 0.0f);
  world_.SetEyePosition({0.0f, 0.0f, 2.0f});
  controller_->Update(1.0f, false);
  ExpectNear(world_.GetPosition(), glm::vec3(0.0f));
  ExpectNear(camera_.GetDirection(), {0.0f, 1.0f, 0.0f});
  ExpectNear(camera_.GetPosition(), {0.0f, 0.0f, 2.0f});
}

// A view straight up has no heading and no side: turning leaves the world
// angle alone, and flying must not turn the position into NaN.
TEST_F(FreeFlightTest, StraightUpViewTurnsNoWorldAngleAndFliesFinitely) {
  // The view is now parallel to the up vector, so their cross product is zero and normalising it
  // would divide by zero.
  camera_.SetDirection({0.0f, 0.0f, 1.0f});
  controller_->Rotate({0.3f, 0.0f});
  EXPECT_EQ(world_.GetRotation(), 0.0f);
  Key(3, 1);
  Key(4, 1);
  controller_->Update(1.0f, false);
  const glm::vec3 position = world_.GetPosition();
  EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
  // Key 3 still flies one unit along the view, now +Z; key 4 adds nothing because there is no
  // sideways direction.
  ExpectNear(position, {0.0f, 0.0f, 1.0f});
}

// The head matrix is written by columns: right is +X, up is +Z and the third column, pointing
// backwards, is -Y. The quarter turn takes forward from +Y to -X and the eye offset (1, 0, 0) to
// (0, 1, 0), which puts the camera at (5, 1, 0).
TEST_F(FreeFlightTest, UpdateCameraTakesTheViewFromTheRotatedHeadPose) {
  // A head looking along tracking +Y with +Z up, in a world turned a
  // quarter turn left.
  const glm::mat4 head(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, -1, 0, 0),
                       glm::vec4(0, 0, 0, 1));
  world_.SetHeadPose(head);
  world_.SetRotation(glm::half_pi<float>());
  world_.SetPosition({5.0f, 0.0f, 0.0f});
  world_.SetEyePosition({1.0f, 0.0f, 0.0f});
  controller_->UpdateCamera();
  ExpectNear(camera_.GetDirection(), {-1.0f, 0.0f, 0.0f});
  ExpectNear(camera_.GetUp(), {0.0f, 0.0f, 1.0f});
  ExpectNear(camera_.GetPosition(), {5.0f, 1.0f, 0.0f});
  // The point (3, 1, 0) lies two units ahead of the eye along -X, hence z = -2 in camera space.
  ExpectNear(glm::vec3(camera_.GetViewMatrix() * glm::vec4(3.0f, 1.0f, 0.0f, 1.0f)), {0.0f, 0.0f, -2.0f});
}

TEST_F(FreeFlightTest, DestroyedControllerLeavesTheManager) {
  controller_.reset();
  // Publishing after the reset would call a destroyed object if its subscriptions were still in
  // the channels.
  Key(3, 1);
  MouseTo(10.0f, 10.0f);
  EXPECT_EQ(events_.GetChannel<OnKeyEvent>().Size(), 0u);
  EXPECT_EQ(events_.GetChannel<OnJoystickMoveEvent>().Size(), 0u);
}

TEST(FreeFlightWithoutCameraTest, UpdateDoesNothingButResetMouseLook) {
  NQ::VRWorldTransform world;
  NQ::CameraFreeFlightController controller(&world);
  // No camera is set, so the held key must not move the world, yet the reset flag still has to end
  // mouse look.
  controller.OnEvent(OnMouseButtonEvent{1, 1});
  controller.OnEvent(OnKeyEvent{3, 0, 1});
  controller.Update(1.0f, true);
  EXPECT_FALSE(controller.IsMouseLook());
  EXPECT_EQ(world.GetPosition(), glm::vec3(0.0f));
}

}  // namespace
