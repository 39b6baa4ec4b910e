// The Oculus back end over the scripted stand-in runtime: refused starts,
// Touch controllers that come and go with hand tracking, button events from
// state changes, vibration and the eye poses. No GL: nothing here creates
// eye targets.
#include "nqframework/nqvr/oculusvr/oculusvr.h"

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/listenerrecorder.h"
#include "support/logcapture.h"
#include "support/standinoculus.h"
#include "support/userfolders.h"

namespace {

using NQ::VR::IController;
using namespace NQ::Oculus;
using testing_support::ListenerRecorder;
using testing_support::StandInOculus;

// Writes the hand flags as the toolchain does.
struct HandedListener : ListenerRecorder {
  void SetControllers(std::vector<NQ::VR::IControllerPtr>& devices, NQ::VR::IControllerPtr first,
                      NQ::VR::IControllerPtr second) override {
    // Either hand may be missing, so each pointer is tested. The flags are written before the call
    // is recorded, 0 for the left hand and 1 for the right.
    if (first) first->SetHandFlag(0);
    if (second) second->SetHandFlag(1);
    ListenerRecorder::SetControllers(devices, first, second);
  }
};

class OculusVRTest : public testing::Test {
 protected:
  // A smoothing of 1 takes each new pose whole, so no result depends on earlier frames.
  void SetUp() override { ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f); }

  void Frame(NQ::OculusVR& backend, float seconds = 0.011f) {
    // Each frame updates first and polls second, and events from all frames gather in the one
    // listener_ until a test clears it.
    backend.Update(seconds);
    backend.PollEvents(&listener_);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  StandInOculus runtime_;
  HandedListener listener_;
};

TEST_F(OculusVRTest, ARefusedSessionShutsTheRuntimeDownAndReturnsFalse) {
  runtime_.createFails = true;
  {
    NQ::OculusVR backend(runtime_);
    EXPECT_FALSE(backend.Init(640, 480));
    EXPECT_EQ(runtime_.shutdowns, 1);
    // A back end whose Init failed may still be driven by the frame loop; both calls must then do
    // nothing and announce no hands.
    backend.Update(0.011f);
    backend.PollEvents(&listener_);
    EXPECT_TRUE(listener_.hands.empty());
  }
  // The destructor has run by now. No session was created, so none may be destroyed.
  EXPECT_FALSE(runtime_.sessionDestroyed);
  EXPECT_TRUE(log_.Contains("Exiting OculusVR"));

  runtime_.hmdType = kHmdNone;
  NQ::OculusVR backend(runtime_);
  // Init is not called here: with no headset type reported, the back end already says that it is
  // not ready.
  EXPECT_FALSE(backend.IsReady());
}

TEST_F(OculusVRTest, AStartNamesTheHeadsetAndDescribesTheBackEnd) {
  {
    NQ::OculusVR backend(runtime_);
    ASSERT_TRUE(backend.Init(640, 480));
    EXPECT_TRUE(backend.IsReady());
    EXPECT_TRUE(log_.Contains("Creating OculusVR"));
    EXPECT_TRUE(log_.Contains("VR Product name: Stand-in Rift"));
    EXPECT_TRUE(log_.Contains("VR Manufacturer: Stand-in"));
    EXPECT_TRUE(backend.GetSplitEyeDisplay());
    EXPECT_EQ(backend.GetControllerModel(), NQ::VR::kOculus);
    EXPECT_EQ(backend.GetTrackingSpace(), NQ::kTrackingSeated);
    EXPECT_FALSE(backend.UsesMultisampling());
    EXPECT_TRUE(backend.HasAButton());
    EXPECT_FALSE(backend.IsHMDMounted());
    // The runtime's state changes after Init, so IsHMDMounted has to ask for the present state and
    // not one kept from the start.
    runtime_.mounted = true;
    EXPECT_TRUE(backend.IsHMDMounted());
  }
  EXPECT_TRUE(runtime_.sessionDestroyed);
}

TEST_F(OculusVRTest, OnlyTheLeftHandTrackedGivesTheListenerTheLeftControllerAlone) {
  runtime_.TrackHands(true, false);
  NQ::OculusVR backend(runtime_);
  ASSERT_TRUE(backend.Init(640, 480));
  Frame(backend);
  ASSERT_EQ(listener_.hands.size(), 1u);
  ASSERT_TRUE(listener_.hands[0].first);
  EXPECT_EQ(listener_.hands[0].first->GetName(), "left_controller");
  // The left hand is passed first here and has number 1, whereas NullVR passes the right hand
  // first; position and number alone do not tell which hand it is.
  EXPECT_EQ(listener_.hands[0].first->GetDeviceNumber(), 1);
  EXPECT_FALSE(listener_.hands[0].second);
  EXPECT_EQ(listener_.hands[0].deviceCount, 1u);
  Frame(backend);
  // Tracking has not changed since the last frame, so the listener is not called again.
  EXPECT_EQ(listener_.hands.size(), 1u);

  // The right hand appears, is lost and comes back as a new controller.
  runtime_.TrackHands(true, true);
  Frame(backend);
  ASSERT_EQ(listener_.hands.size(), 2u);
  // Kept so that the controller made when the hand returns can be compared with this one.
  const auto right = listener_.hands[1].second;
  ASSERT_TRUE(right);
  EXPECT_EQ(right->GetName(), "right_controller");
  // The left controller is the same object as before; a change of one hand does not replace the
  // other.
  EXPECT_EQ(listener_.hands[1].first, listener_.hands[0].first);
  runtime_.TrackHands(true, false);
  Frame(backend);
  ASSERT_EQ(listener_.hands.size(), 3u);
  EXPECT_FALSE(listener_.hands[2].second);
  // A lost hand leaves the device list as well as the listener's pair.
  EXPECT_EQ(backend.GetDevices().size(), 1u);
  runtime_.TrackHands(true, true);
  Frame(backend);
  ASSERT_EQ(listener_.hands.size(), 4u);
  EXPECT_NE(listener_.hands[3].second, right);
  EXPECT_EQ(backend.GetDevices().size(), 2u);
}

TEST_F(OculusVRTest, ButtonEventsFollowTheChangesOfEachHandsState) {
  runtime_.TrackHands(true, true);
  NQ::OculusVR backend(runtime_);
  ASSERT_TRUE(backend.Init(640, 480));
  Frame(backend);
  Frame(backend);
  const auto left = listener_.hands[0].first;
  const auto right = listener_.hands[0].second;
  // Drops whatever the first frames reported, so the counts below start from zero.
  listener_.buttons.clear();

  // Touching A is no event; the grip presses only above 0.3.
  runtime_.input.touches = kButtonA;
  // Exactly 0.3 is not above the limit, so this must not count as a press.
  runtime_.input.handTrigger[kRightHand] = 0.3f;
  Frame(backend);
  EXPECT_TRUE(listener_.buttons.empty());
  runtime_.input.handTrigger[kRightHand] = 0.31f;
  Frame(backend);
  ASSERT_EQ(listener_.buttons.size(), 1u);
  EXPECT_EQ(listener_.buttons[0].kind, "press");
  EXPECT_EQ(listener_.buttons[0].button, IController::Grip);
  EXPECT_EQ(listener_.buttons[0].controller, right);
  // The event also carries the controller of the opposite hand.
  EXPECT_EQ(listener_.buttons[0].other, left);
  // The same limit serves for letting go: falling from 0.31 to 0.3 is enough to end the press.
  runtime_.input.handTrigger[kRightHand] = 0.3f;
  Frame(backend);
  ASSERT_EQ(listener_.buttons.size(), 2u);
  EXPECT_EQ(listener_.buttons[1].kind, "unpress");
  EXPECT_TRUE(log_.Contains("VREvent: ButtonUnpress"));
  listener_.buttons.clear();

  // X on the left hand, the index trigger touched, and Enter for both hands.
  runtime_.input.buttons = kButtonX | kButtonEnter;
  // This assignment also ends the touch of A, and the expected list has no untouch for it, as its
  // touch was no event either.
  runtime_.input.touches = kLeftIndexTrigger | kButtonY;
  Frame(backend);
  std::vector<std::tuple<std::string, NQ::VR::IControllerPtr, IController::Button>> seen;
  for (const auto& call : listener_.buttons) seen.emplace_back(call.kind, call.controller, call.button);
  // The order matters: the left hand's events come before the right hand's. Touching Y is reported
  // as Menu, pressing X as AX, and Enter once for each hand.
  const decltype(seen) expected = {{"touch", left, IController::Menu},
                                   {"press", left, IController::AX},
                                   {"touch", left, IController::Trigger},
                                   {"press", left, IController::Enter},
                                   {"press", right, IController::Enter}};
  EXPECT_EQ(seen, expected);
  // Each entry holds the button's state: 0 for idle, 1 for touched and 2 for pressed. The 1s are
  // Menu and Trigger, the 2s AX and Enter.
  EXPECT_EQ(left->GetButtons(), (std::vector<int32_t>{1, 2, 0, 0, 1, 2}));
  runtime_.input.thumbstick[kLeftHand] = glm::vec2(0.5f, -0.5f);
  runtime_.input.indexTrigger[kLeftHand] = 0.7f;
  // The stick fills the first axis pair, the index trigger only the x of the second, and the third
  // stays zero.
  const std::vector<glm::vec2> axes = {glm::vec2(0.5f, -0.5f), glm::vec2(0.7f, 0.0f), glm::vec2(0.0f)};
  Frame(backend);
  EXPECT_EQ(left->GetAxes(), axes);
}

TEST_F(OculusVRTest, APulseVibratesItsHandForItsDuration) {
  runtime_.TrackHands(true, true);
  NQ::OculusVR backend(runtime_);
  ASSERT_TRUE(backend.Init(640, 480));
  Frame(backend);
  auto right = listener_.hands[0].second;
  // A pulse of 25 against frames of 10 milliseconds runs through three frames, with 25, 15 and 5
  // left at their starts; the fourth sends amplitude 0 to stop the motor.
  right->SetHapticPulse(25.0f, 0);
  right->SetHapticPulse(25.0f, 7);  // ignored
  // Vibrations sent before the pulse would otherwise stand at the front of the list compared
  // below.
  runtime_.vibrations.clear();
  for (int frame = 0; frame < 4; ++frame) Frame(backend, 0.01f);
  std::vector<float> rightAmplitudes;
  for (const auto& v : runtime_.vibrations) {
    if (v.controller == kRightTouch) rightAmplitudes.push_back(v.amplitude);
    else EXPECT_EQ(v.amplitude, 0.0f);
  }
  EXPECT_EQ(rightAmplitudes, (std::vector<float>{255.0f, 255.0f, 255.0f, 0.0f}));
}

}  // namespace
