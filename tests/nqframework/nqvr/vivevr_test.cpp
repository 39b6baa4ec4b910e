// The OpenVR back end over the scripted stand-in runtime: refused starts,
// hand assignment, button mapping and debouncing, haptic pulses and the
// controller model. No GL: nothing here creates eye targets.
#include "nqframework/nqvr/vivevr/vivevr.h"

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/listenerrecorder.h"
#include "support/logcapture.h"
#include "support/standinopenvr.h"
#include "support/userfolders.h"

namespace {

using NQ::VR::IController;
using namespace NQ::OpenVR;
using testing_support::ListenerRecorder;
using testing_support::StandInOpenVR;

// The model table below maps this number to kWindowsMR, so tests give it to a hand when they need
// the motion-controller layout.
constexpr const char* kMotionController = "WindowsMR: 0x045E/0x066A/0/1";

// A test scripts the runtime first, then builds its own back end on it and reads the outcome from
// the listener and the log. The back end is local to the test, so it is gone before these members
// are destroyed.
class ViveVRTest : public testing::Test {
 protected:
  void SetUp() override {
    // A smoothing of 1 makes the controllers take each pose whole, so positions can be compared
    // exactly.
    ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
    // Device 0 is the headset. Tests for another maker overwrite this string before they call
    // Start.
    runtime_.Connect(0, kHMDClass, "headset").strings[kManufacturerName] = "HTC";
  }

  // Two hand controllers at 3 (left) and 4 (right), in `model`'s layout.
  void ConnectHands(const std::string& modelNumber = "Vive. Controller MV") {
    runtime_.Connect(3, kControllerClass, "wand_left").strings[kModelNumber] = modelNumber;
    runtime_.Connect(4, kControllerClass, "wand_right").strings[kModelNumber] = modelNumber;
    // The hand roles are kept apart from the devices, so a test can swap or clear them while the
    // devices stay connected.
    runtime_.leftHand = 3;
    runtime_.rightHand = 4;
  }

  // Init, one tracking frame and the first event, which synchronises the hands.
  void Start(NQ::ViveVR& backend) {
    // ASSERT_TRUE returns from the function it stands in, which therefore has to return void.
    ASSERT_TRUE(backend.Init(0, 0));
    // A frame of zero seconds adds no time, so the debouncing tests can count their seconds from
    // here.
    backend.Update(0.0f);
    // The listener gets its hands from PollEvents, so an event has to be waiting. Afterwards tests
    // read the assigned pair as hands[0].
    runtime_.Queue(kDeviceUpdated, 0);
    backend.PollEvents(&listener_);
  }

  // Members are built in this order and destroyed in reverse, so the folders are redirected before
  // the settings and the log exist and until both are gone.
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  StandInOpenVR runtime_;
  ListenerRecorder listener_;
};

// Init returns false at whichever step fails, and the back end must still take Update, PollEvents
// and GetTrackingSpace calls afterwards.
TEST_F(ViveVRTest, ARefusedStartReturnsFalseWithTheRuntimesReason) {
  struct Case {
    const char* name;
    int32_t initError;
    bool systemVersionValid;
    bool compositor;
    const char* logged;
  };
  // Each row breaks one step and leaves the other two working. In the second row the runtime
  // reports no error of its own, yet the logged reason carries 105, which stems from the missing
  // system interface.
  const Case cases[] = {
      {"runtime refuses", 108, true, true, "Unable to init VR runtime: stand-in refusal (108)"},
      {"no system interface", kInitNoError, false, true, "Unable to init VR runtime: stand-in refusal (105)"},
      {"no compositor", kInitNoError, true, false, "Compositor initialization failed. See log file for details"},
  };
  for (const Case& c : cases) {
    // Every row gets a new runtime and a new log, so a message logged for one row cannot satisfy
    // the check of the next.
    StandInOpenVR runtime;
    runtime.initError = c.initError;
    runtime.systemVersionValid = c.systemVersionValid;
    runtime.compositorAvailable = c.compositor;
    testing_support::LogCapture log;
    {
      NQ::ViveVR backend(runtime);
      EXPECT_FALSE(backend.Init(0, 0)) << c.name;
      EXPECT_FALSE(backend.IsReady()) << c.name;
      EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
      EXPECT_TRUE(log.Contains("File:")) << c.name;
      // A back end that never started answers without the runtime.
      backend.Update(0.016f);
      backend.PollEvents(&listener_);
      EXPECT_EQ(backend.GetTrackingSpace(), NQ::kTrackingSeated) << c.name;
    }
    // The closing message is written by the destructor, so it is looked for after the inner scope
    // has ended.
    EXPECT_TRUE(log.Contains("Exiting ViveVR")) << c.name;
  }
  // The overload taking a string hands the bare reason to the caller, without the "Unable to init
  // VR runtime" prefix of the logged text.
  StandInOpenVR refusing;
  refusing.initError = 126;
  NQ::ViveVR backend(refusing);
  std::string reason;
  EXPECT_FALSE(backend.Init(reason));
  EXPECT_EQ(reason, "stand-in refusal (126)");
}

// The inner scope destroys the back end before the shutdowns are counted.
TEST_F(ViveVRTest, AStartMeasuresTheEyesAndTheModelAndShutsDownOnce) {
  {
    NQ::ViveVR backend(runtime_);
    EXPECT_TRUE(log_.Contains("Creating ViveVR"));
    ASSERT_TRUE(backend.Init(0, 0));
    EXPECT_TRUE(backend.IsReady());
    EXPECT_FLOAT_EQ(backend.GetEyeSeparation(), 0.064f);
    EXPECT_EQ(backend.GetControllerModel(), NQ::VR::kVive);
    EXPECT_EQ(backend.GetEyeCount(), 2);
    EXPECT_TRUE(backend.UsesMultisampling());
    // The numbers expected are the back end's own: seated gives 1 and standing 0.
    const std::pair<TrackingUniverse, int32_t> spaces[] = {
        {kSeatedUniverse, 1}, {kStandingUniverse, 0}, {kRawUniverse, 2}};
    for (const auto& [universe, expected] : spaces) {
      // The space changes after Init and the answer follows it, so it must be asked for on each
      // call and not stored at the start.
      runtime_.trackingSpace = universe;
      EXPECT_EQ(backend.GetTrackingSpace(), expected);
    }
  }
  EXPECT_EQ(runtime_.shutdowns, 1);
}

// The manufacturer alone settles the model except for WindowsMR, where the hand's model number
// decides between two results.
TEST_F(ViveVRTest, TheControllerModelFollowsTheManufacturerAndTheHandsModel) {
  struct Case {
    const char* manufacturer;
    const char* handModel;
    int32_t expected;
  };
  // Both 0x066A rows give kWindowsMR although their last digit differs, while 0x065B gives
  // kWindowsMRHeadset.
  const Case cases[] = {
      {"HTC", "", NQ::VR::kVive},
      {"Oculus", "", NQ::VR::kOculus},
      {"WindowsMR", "WindowsMR: 0x045E/0x066A/0/1", NQ::VR::kWindowsMR},
      {"WindowsMR", "WindowsMR: 0x045E/0x066A/0/2", NQ::VR::kWindowsMR},
      {"WindowsMR", "WindowsMR: 0x045E/0x065B/0/1", NQ::VR::kWindowsMRHeadset},
      {"Valve", "", NQ::VR::kOtherModel},
  };
  for (const Case& c : cases) {
    StandInOpenVR runtime;
    runtime.Connect(0, kHMDClass, "headset").strings[kManufacturerName] = c.manufacturer;
    runtime.Connect(5, kControllerClass, "hand").strings[kModelNumber] = c.handModel;
    runtime.rightHand = 5;
    NQ::ViveVR backend(runtime);
    ASSERT_TRUE(backend.Init(0, 0));
    backend.Update(0.0f);
    // The hand's model is known only once the hand has been assigned, so an event is polled before
    // the model is checked.
    runtime.Queue(kDeviceActivated, 5);
    backend.PollEvents(&listener_);
    EXPECT_EQ(backend.GetControllerModel(), c.expected) << c.manufacturer << " " << c.handModel;
  }
}

// Hands keep the controller they were first given. A later role change notifies the listener
// again, but with the same two pointers in the same places.
TEST_F(ViveVRTest, HandsAreAssignedLeftFirstAndKeptWhenTheRolesSwap) {
  ConnectHands();
  runtime_.Connect(7, kTrackingReferenceClass, "base");
  runtime_.Connect(9, kGenericTrackerClass, "tracker");
  NQ::ViveVR backend(runtime_);
  Start(backend);
  ASSERT_EQ(listener_.hands.size(), 1u);
  // Headset, two hands and the base station; the generic tracker is no device.
  EXPECT_EQ(backend.GetDevices().size(), 4u);
  const auto left = listener_.hands[0].first;
  const auto right = listener_.hands[0].second;
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->GetName(), "wand_left");
  EXPECT_EQ(left->GetDeviceNumber(), 3);
  EXPECT_EQ(right->GetName(), "wand_right");
  EXPECT_TRUE(log_.Contains("Added OpenVR device: base"));

  // The roles are exchanged while the devices stay put, so a back end that followed the roles
  // would now report the pair the other way round.
  runtime_.leftHand = 4;
  runtime_.rightHand = 3;
  runtime_.Queue(kDeviceRoleChanged, 3);
  backend.PollEvents(&listener_);
  ASSERT_EQ(listener_.hands.size(), 2u);
  EXPECT_EQ(listener_.hands[1].first, left);
  EXPECT_EQ(listener_.hands[1].second, right);
  EXPECT_TRUE(log_.Contains("VREvent: Tracked device RoleChanged"));

  // A disconnected hand leaves the device list; its hand keeps the last controller.
  runtime_.device(4).pose.connected = false;
  // The pose already says disconnected and a frame has run when the event arrives. The four
  // devices then become three.
  backend.Update(0.0f);
  runtime_.rightHand = kNoDevice;
  runtime_.Queue(kDeviceDeactivated, 4);
  backend.PollEvents(&listener_);
  EXPECT_EQ(backend.GetDevices().size(), 3u);
  EXPECT_TRUE(log_.Contains("Removed OpenVR device: wand_right"));
}

// A missing left controller leaves the first place null; the right one does not move up into it.
TEST_F(ViveVRTest, ALoneRightControllerIsTheSecondHand) {
  runtime_.Connect(4, kControllerClass, "wand_right");
  runtime_.rightHand = 4;
  NQ::ViveVR backend(runtime_);
  Start(backend);
  ASSERT_EQ(listener_.hands.size(), 1u);
  EXPECT_FALSE(listener_.hands[0].first);
  ASSERT_TRUE(listener_.hands[0].second);
  EXPECT_EQ(listener_.hands[0].second->GetName(), "wand_right");
}

// The device index of an event picks the controller, and the listener is also given the opposite
// hand as the other one.
TEST_F(ViveVRTest, ButtonEventsGoToTheHandTheyCameFromInTheStandardLayout) {
  ConnectHands();
  NQ::ViveVR backend(runtime_);
  Start(backend);
  const auto left = listener_.hands[0].first;
  const auto right = listener_.hands[0].second;
  // Axis 2 and the id 12 have no button here. They are still reported, as NotMapped, and not
  // dropped.
  const std::pair<uint32_t, IController::Button> layout[] = {
      {kApplicationMenuButton, IController::Menu}, {kGripButton, IController::Grip},
      {kAButton, IController::AX},                 {kAxis0Button, IController::Touchpad},
      {kAxis1Button, IController::Trigger},        {kAxis2Button, IController::NotMapped},
      {12, IController::NotMapped}};
  for (const auto& [id, button] : layout) runtime_.Queue(kButtonPress, 4, id);
  runtime_.Queue(kButtonTouch, 3, kAxis1Button);
  runtime_.Queue(kButtonUntouch, 40, kAxis1Button);  // a device with no hand counts as the first hand
  backend.PollEvents(&listener_);
  // Seven presses, one touch and one untouch make nine reports, in the order they were queued.
  ASSERT_EQ(listener_.buttons.size(), std::size(layout) + 2);
  for (size_t i = 0; i < std::size(layout); ++i) {
    EXPECT_EQ(listener_.buttons[i].kind, "press");
    EXPECT_EQ(listener_.buttons[i].button, layout[i].second) << "id " << layout[i].first;
    EXPECT_EQ(listener_.buttons[i].controller, right);
    EXPECT_EQ(listener_.buttons[i].other, left);
  }
  const auto& touch = listener_.buttons[std::size(layout)];
  EXPECT_EQ(touch.kind, "touch");
  EXPECT_EQ(touch.controller, left);
  EXPECT_EQ(touch.other, right);
  EXPECT_EQ(listener_.buttons.back().kind, "untouch");
  EXPECT_EQ(listener_.buttons.back().controller, left);
  EXPECT_TRUE(log_.Contains("VREvent: ButtonPress"));
  EXPECT_TRUE(log_.Contains("VREvent: ButtonUntouch"));
}

// The window runs from the last release that was let through. A dropped release does not start it
// again.
TEST_F(ViveVRTest, GripReleasesOfOculusControllersWithinTwoTenthsOfASecondAreDropped) {
  runtime_.device(0).strings[kManufacturerName] = "Oculus";
  ConnectHands("Oculus Quest2 (Right Controller)");
  NQ::ViveVR backend(runtime_);
  Start(backend);
  // A quarter of a second passes first, so the first release is clear of a window counted from the
  // start.
  backend.Update(0.25f);
  runtime_.Queue(kButtonUnpress, 3, kGripButton);
  // This one comes zero seconds after the accepted release and is dropped, which leaves one Grip
  // and one Trigger report.
  runtime_.Queue(kButtonUnpress, 3, kGripButton);
  runtime_.Queue(kButtonUnpress, 3, kAxis1Button);  // other buttons are not debounced
  backend.PollEvents(&listener_);
  ASSERT_EQ(listener_.buttons.size(), 2u);
  EXPECT_EQ(listener_.buttons[0].button, IController::Grip);
  EXPECT_EQ(listener_.buttons[1].button, IController::Trigger);

  // The clock goes from 0.25 to 0.35, only 0.1 after the accepted release, so the count stays at
  // two.
  backend.Update(0.1f);
  runtime_.Queue(kButtonUnpress, 3, kGripButton);
  backend.PollEvents(&listener_);
  EXPECT_EQ(listener_.buttons.size(), 2u);
  // At 0.5 the accepted release is 0.25 old and the next one passes. Counted from the dropped
  // release at 0.35 it would be 0.15 and fail.
  backend.Update(0.15f);
  runtime_.Queue(kButtonUnpress, 3, kGripButton);
  backend.PollEvents(&listener_);
  EXPECT_EQ(listener_.buttons.size(), 3u);
}

// On this layout one touchpad button id stands for two things, told apart by the finger's
// position. A press off the centre sets a latch, so that its release is reported as the same
// button wherever the finger is by then.
TEST_F(ViveVRTest, WindowsMRTouchpadOnItsCentreIsUnmappedUnlessLatched) {
  runtime_.device(0).strings[kManufacturerName] = "WindowsMR";
  ConnectHands(kMotionController);
  NQ::ViveVR backend(runtime_);
  Start(backend);
  backend.Update(0.25f);
  EXPECT_EQ(backend.GetControllerModel(), NQ::VR::kWindowsMR);
  auto& state = runtime_.device(3).state;

  // The position is set before each Queue and left alone until PollEvents has run, so event and
  // position belong together.
  state.axes[0] = glm::vec2(0.0f);
  runtime_.Queue(kButtonPress, 3, kAxis0Button);  // centre: the thumbstick's click
  state.axes[0] = glm::vec2(0.0f);
  backend.PollEvents(&listener_);
  // Off the centre the press becomes AX and sets the latch.
  state.axes[0] = glm::vec2(0.4f, -0.3f);
  runtime_.Queue(kButtonPress, 3, kAxis0Button);
  backend.PollEvents(&listener_);
  state.axes[0] = glm::vec2(0.0f);
  // The first release reports AX through the latch and clears it; the second finds no latch at (0,
  // 0) and becomes NotMapped.
  runtime_.Queue(kButtonUnpress, 3, kAxis0Button);  // released on the centre after a latched press
  runtime_.Queue(kButtonUnpress, 3, kAxis0Button);  // the latch is spent
  // The ids move round on this layout: A reports Menu, the application menu id reports nothing
  // mapped, and axis 2 reports Touchpad.
  runtime_.Queue(kButtonPress, 3, kAButton);
  runtime_.Queue(kButtonPress, 3, kApplicationMenuButton);
  runtime_.Queue(kButtonPress, 3, kAxis2Button);
  backend.PollEvents(&listener_);
  const IController::Button expected[] = {IController::NotMapped, IController::AX, IController::AX,
                                          IController::NotMapped, IController::Menu, IController::NotMapped,
                                          IController::Touchpad};
  ASSERT_EQ(listener_.buttons.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(listener_.buttons[i].button, expected[i]) << i;

  // Touchpad (thumbstick) releases are debounced on these controllers.
  runtime_.Queue(kButtonUnpress, 3, kAxis2Button);
  // No time passes between the two, so only one is reported. The axis 0 releases above came at the
  // same moment but were not Touchpad, so they did not open the window.
  runtime_.Queue(kButtonUnpress, 3, kAxis2Button);
  backend.PollEvents(&listener_);
  EXPECT_EQ(listener_.buttons.size(), std::size(expected) + 1);
}

// The layout is chosen for each hand from its own model number, so both can be read side by side
// under one headset.
TEST_F(ViveVRTest, ButtonStatesFollowEachLayout) {
  runtime_.device(0).strings[kManufacturerName] = "WindowsMR";
  ConnectHands();
  runtime_.device(4).strings[kModelNumber] = kMotionController;
  NQ::ViveVR backend(runtime_);
  Start(backend);
  const auto vive = listener_.hands[0].first;
  const auto motion = listener_.hands[0].second;
  for (uint32_t device : {3u, 4u}) {
    auto& state = runtime_.device(device).state;
    state.pressed = ButtonMask(kApplicationMenuButton) | ButtonMask(kAxis0Button) | ButtonMask(kAxis1Button);
    state.touched = ButtonMask(kAButton) | ButtonMask(kAxis0Button) | ButtonMask(kAxis2Button);
    // Axis i holds (i, i), so each value that comes back names the axis it was read from.
    for (int i = 0; i < kAxisCount; ++i) state.axes[i] = glm::vec2(static_cast<float>(i));
  }
  // A state is 2 for pressed plus 1 for touched. Here Menu is 2, AX is 1, Touchpad is 2 + 1 = 3
  // and Trigger is 2.
  EXPECT_EQ(vive->GetButtons(), (std::vector<int32_t>{2, 1, 0, 3, 2, 0}));
  // Menu is A; A/X the touchpad without A (touched along with A here); Touchpad is axis 2.
  EXPECT_EQ(motion->GetButtons(), (std::vector<int32_t>{1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(vive->GetAxes().size(), 5u);
  // The motion layout returns three axes in its own order: 2, 1, then 3.
  EXPECT_EQ(motion->GetAxes(), (std::vector<glm::vec2>{glm::vec2(2.0f), glm::vec2(1.0f), glm::vec2(3.0f)}));
  // True asks for the right hand and false for the left, while GetDeviceModelNumber takes a device
  // index.
  EXPECT_EQ(backend.GetControllerModelNumber(true), kMotionController);
  EXPECT_EQ(backend.GetDeviceModelNumber(3), "Vive. Controller MV");
  EXPECT_EQ(backend.GetControllerModelNumber(false), "Vive. Controller MV");
}

// SetHapticPulse only stores the length in milliseconds; later Update calls send it to the runtime
// in microseconds and carry the rest over.
TEST_F(ViveVRTest, ATenMillisecondPulseIsPlayedInPiecesBelowFourMilliseconds) {
  ConnectHands();
  NQ::ViveVR backend(runtime_);
  Start(backend);
  auto left = listener_.hands[0].first;
  left->SetHapticPulse(10.0f, 0);
  left->SetHapticPulse(1.5f, 2);
  for (int frame = 0; frame < 4; ++frame) backend.Update(0.011f);
  ASSERT_EQ(runtime_.pulses.size(), 4u);
  // 10 ms is 10000 microseconds, sent as 3999 + 3999 + 2002.
  EXPECT_EQ(runtime_.pulses[0].microseconds, 3999);
  EXPECT_EQ(runtime_.pulses[0].device, 3u);
  // The pulse on axis 2 goes out before the second piece for axis 0, so a long pulse on one axis
  // does not hold up another.
  EXPECT_EQ(runtime_.pulses[1].axis, 2u);
  EXPECT_EQ(runtime_.pulses[1].microseconds, 1500);
  EXPECT_EQ(runtime_.pulses[2].microseconds, 3999);
  EXPECT_EQ(runtime_.pulses[3].microseconds, 2002);
  EXPECT_EQ(runtime_.pulses[3].axis, 0u);

  testing_support::MessageBoxRecorder boxes;
  boxes.SetFallback(2);
  // Axes 5 and -1 are out of range. Each call raises one message box and stores nothing, so the
  // next frame adds no pulse.
  left->SetHapticPulse(5.0f, 5);
  left->SetHapticPulse(5.0f, -1);
  backend.Update(0.011f);
  EXPECT_EQ(runtime_.pulses.size(), 4u);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// A controller is shared and can outlive its back end. It then answers from the last state it read
// and sends no more pulses.
TEST_F(ViveVRTest, HandsKeptAfterShutdownStopAskingTheRuntime) {
  ConnectHands();
  NQ::VR::IControllerPtr left;
  {
    NQ::ViveVR backend(runtime_);
    Start(backend);
    left = listener_.hands[0].first;
    runtime_.device(3).state.pressed = ButtonMask(kGripButton);
    EXPECT_EQ(left->GetButtons()[IController::Grip], 2);
    // No frame follows inside this scope, so the pulse is still waiting when the back end goes.
    left->SetHapticPulse(3.0f, 0);
  }
  // The runtime's state changes, but the controller still reports the 2 it read earlier.
  runtime_.device(3).state.pressed = 0;
  EXPECT_EQ(left->GetButtons()[IController::Grip], 2);
  left->Update(0.011f);
  EXPECT_TRUE(runtime_.pulses.empty());
}

// Runtime positions have y up and arrive as (x, -z, y), so z is up on the back end's side.
TEST_F(ViveVRTest, PosesAndTheVendorStateFollowTheRuntime) {
  ConnectHands();
  // Column 3 of the pose is the translation: (0.1, 1.6, 0.3) becomes (0.1, -0.3, 1.6).
  runtime_.device(0).pose.deviceToTracking[3] = glm::vec4(0.1f, 1.6f, 0.3f, 1.0f);
  runtime_.device(3).pose.deviceToTracking[3] = glm::vec4(-0.2f, 1.0f, -0.5f, 1.0f);
  runtime_.device(0).uint64s[kSupportedButtons] = 0;
  // The headset reports no supported buttons, so a true HasAButton must come from the hand.
  runtime_.device(3).uint64s[kSupportedButtons] = ButtonMask(kAButton);
  NQ::ViveVR backend(runtime_);
  Start(backend);
  EXPECT_EQ(backend.GetHeadPosition(), glm::vec3(0.1f, -0.3f, 1.6f));
  EXPECT_EQ(listener_.hands[0].first->GetPosition(), glm::vec3(0.0f));  // placed on the next frame
  backend.Update(0.011f);
  EXPECT_EQ(listener_.hands[0].first->GetPosition(), glm::vec3(-0.2f, 0.5f, 1.0f));
  EXPECT_TRUE(backend.HasAButton());

  // The current and the previous frame's state are both kept. After one frame only the current one
  // is active, and a second frame moves it into the previous one.
  runtime_.device(0).int32s[kVendorState] = 3;
  backend.Update(0.011f);
  EXPECT_TRUE(backend.IsVendorStateActive());
  EXPECT_FALSE(backend.WasVendorStateActive());
  backend.Update(0.011f);
  EXPECT_TRUE(backend.WasVendorStateActive());

  EXPECT_FALSE(backend.IsHMDMounted());
  // No Update follows, so the proximity sensor is read at the moment of the call.
  runtime_.device(0).state.pressed = ButtonMask(kProximitySensor);
  EXPECT_TRUE(backend.IsHMDMounted());
}

}  // namespace
