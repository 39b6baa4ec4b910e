// The selector's switching between back ends over the stand-in runtimes and
// the platform's own (absent) runtimes: a headset that cannot start leaves
// the desktop back end drawing and the selector asking for a device.
#include "vrselector/vrselector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqvr/anaglyphvr.h"
#include "nqframework/nqvr/nullvr.h"
#include "nqframework/nqvr/oculusvr/oculusvr.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/recordedselectorwindow.h"
#include "support/standinoculus.h"
#include "support/standinopenvr.h"
#include "support/userfolders.h"

namespace {

// An empty pointer gives false, so a true result also proves that the selector holds a back end. A
// class derived from BackEnd would match too.
template <typename BackEnd>
bool Is(const std::shared_ptr<NQ::VRBackend>& vr) {
  return dynamic_cast<BackEnd*>(vr.get()) != nullptr;
}

class VRSelectorTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes googletest skip the test body, so no selector is started without
    // a GL context.
    ASSERT_TRUE(context_.Valid());
    ConfigManager::Init();
    ConfigManager::SetBoolVariable("splitEyeDisplay", false);
    openVR_.Connect(0, NQ::OpenVR::kHMDClass, "headset");
  }

  // Members are built in this order, before SetUp runs, so the user folders are already redirected
  // when ConfigManager::Init is called. They are destroyed in reverse order, the folders last.
  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::StandInOpenVR openVR_;
  testing_support::StandInOculus oculus_;
  NQ::Camera camera_;
};

TEST_F(VRSelectorTest, WithoutHeadsetRuntimesEveryHeadsetFallsBackToTheDesktop) {
  auto openVR = NQ::OpenVR::CreatePlatformRuntime();
  auto oculus = NQ::Oculus::CreatePlatformRuntime();
  VRSelector selector(*openVR, *oculus, &camera_);
  selector.Init();
  EXPECT_EQ(selector.GetCurrentState(), VRSelector::Desktop);
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));

  std::string reason;
  EXPECT_FALSE(selector.TrySetState(VRSelector::Vive, reason));
  // A refused headset does not restore the state before the call: the selector was in Desktop and
  // ends in SelectDevice.
  EXPECT_EQ(selector.GetCurrentState(), VRSelector::SelectDevice);
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
  EXPECT_EQ(selector.GetMessage(), "No HMD detected");
  EXPECT_TRUE(selector.IsMessageWarning());
  EXPECT_EQ(reason, "No OpenVR runtime is installed (100)");
  EXPECT_TRUE(log_.Contains("Unable to init VR runtime: No OpenVR runtime is installed (100)"));

  EXPECT_FALSE(selector.TrySetState(VRSelector::Oculus));
  EXPECT_EQ(selector.GetCurrentState(), VRSelector::SelectDevice);
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
  // The earlier "No HMD detected" is replaced, which shows that the second refusal sets its own
  // message even though the state stays SelectDevice.
  EXPECT_EQ(selector.GetMessage(), "No oculus detected");
  EXPECT_FALSE(selector.ShouldUseVirtualDisplay());
}

TEST_F(VRSelectorTest, ARefusingRuntimeLeavesTheNullBackEnd) {
  openVR_.initError = 108;
  oculus_.createFails = true;
  VRSelector selector(openVR_, oculus_, &camera_);
  selector.Init();
  EXPECT_FALSE(selector.TrySetState(VRSelector::Vive));
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
  EXPECT_TRUE(log_.Contains("Unable to init VR runtime: stand-in refusal (108)"));
  EXPECT_FALSE(selector.TrySetState(VRSelector::Oculus));
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
  // A failed create must still be paired with one shutdown of the runtime. The count is checked
  // before the next attempt, which could add to it.
  EXPECT_EQ(oculus_.shutdowns, 1);
  // A runtime that starts but finds no headset falls back too.
  oculus_.createFails = false;
  oculus_.hmdType = NQ::Oculus::kHmdNone;
  EXPECT_FALSE(selector.TrySetState(VRSelector::Oculus));
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
}

TEST_F(VRSelectorTest, AHeadsetStartsWithTheSplitEyeSettingAndItsEyeTargets) {
  VRSelector selector(openVR_, oculus_, &camera_);
  selector.Init();
  // Fatal on failure, since the checks below are about a running headset and would only report
  // follow-on errors.
  ASSERT_TRUE(selector.TrySetState(VRSelector::Vive));
  EXPECT_TRUE(Is<NQ::ViveVR>(selector.GetVR()));
  EXPECT_TRUE(selector.ShouldUseVirtualDisplay());
  // Matches the "splitEyeDisplay" value that SetUp put in the configuration; a different value
  // there would need a different expectation here.
  EXPECT_FALSE(selector.GetVR()->GetSplitEyeDisplay());
  // GL never names a texture 0, so a non-zero name shows that the eye's depth target was created
  // during the switch.
  EXPECT_NE(selector.GetVR()->GetEyeDepthTexture(1), 0u);
  EXPECT_TRUE(selector.GetMessage().empty());

  // Choosing a device again shuts the headset down.
  ASSERT_TRUE(selector.TrySetState(VRSelector::SelectDevice));
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
  EXPECT_EQ(openVR_.shutdowns, 1);
  EXPECT_EQ(selector.GetMessage(), "Select VR device:");

  // Set before the Oculus headset starts, because the mirror made during that start is expected to
  // be 320 wide.
  selector.SetScreenSizes({320, 200, 320, 200});
  ASSERT_TRUE(selector.TrySetState(VRSelector::Oculus));
  EXPECT_TRUE(Is<NQ::OculusVR>(selector.GetVR()));
  // Fatal unless there is exactly one mirror, which keeps the indexing below within bounds.
  ASSERT_EQ(oculus_.mirrors.size(), 1u);
  EXPECT_EQ(oculus_.mirrors[0].width, 320);
  EXPECT_EQ(oculus_.mirrors[0].options, NQ::Oculus::kMirrorLeftEyeOnly);

  // Goes straight from one device to another without passing through SelectDevice; the Oculus
  // session must be ended all the same.
  ASSERT_TRUE(selector.TrySetState(VRSelector::Anaglyph));
  EXPECT_TRUE(Is<NQ::AnaglyphVR>(selector.GetVR()));
  EXPECT_TRUE(oculus_.sessionDestroyed);
  ASSERT_TRUE(selector.TrySetState(VRSelector::Desktop));
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
  selector.Free();
  // Even the desktop has a NullVR object, so the pointer is empty only because of Free.
  EXPECT_FALSE(selector.GetVR());
}

// A timed note goes by itself; the message that replaces it stays, and the
// count of the note it replaced does not clear it.
TEST_F(VRSelectorTest, ATimedMessageClearsItselfButNotTheMessageAfterIt) {
  VRSelector selector(openVR_, oculus_, &camera_);
  selector.Init();
  selector.ShowMessage("Saving image...", false, 2.0f);
  selector.Update(1.0f);
  // 1.0 + 0.9 = 1.9 seconds, just short of the 2.0 asked for; the 0.2 that follows makes 2.1 and
  // clears the text.
  selector.Update(0.9f);
  EXPECT_EQ(selector.GetMessage(), "Saving image...");
  selector.Update(0.2f);
  EXPECT_EQ(selector.GetMessage(), "");

  selector.ShowMessage("Saving image...", false, 2.0f);
  selector.Update(1.0f);
  // A duration of 0 means no time limit. The replaced note had 1.0 second left, so the 5.0 seconds
  // below would clear this message if the old count were still running.
  selector.ShowMessage("No tutorial available", true, 0.0f);
  selector.Update(5.0f);
  EXPECT_EQ(selector.GetMessage(), "No tutorial available");
  EXPECT_TRUE(selector.IsMessageWarning());
}

TEST_F(VRSelectorTest, TheVrOffTimerReturnsToTheDesktopOnce) {
  VRSelector selector(openVR_, oculus_, &camera_);
  selector.Init();
  ASSERT_TRUE(selector.TrySetState(VRSelector::Vive));
  selector.SetVrOffTimer(5.0f);
  // 49 steps of 0.1 make about 4.9 of the 5 seconds. The gap of 0.1 keeps float rounding from
  // deciding the result, and the 0.2 step after it passes the limit.
  for (int i = 0; i < 49; ++i) selector.Update(0.1f);
  EXPECT_EQ(selector.GetCurrentState(), VRSelector::Vive);
  selector.Update(0.2f);
  EXPECT_EQ(selector.GetCurrentState(), VRSelector::Desktop);
  EXPECT_TRUE(Is<NQ::NullVR>(selector.GetVR()));
  EXPECT_EQ(openVR_.shutdowns, 1);
  // The last step overshoots by about 0.1, yet the timer reads exactly 0 and not a negative
  // remainder.
  EXPECT_EQ(selector.GetVrOffTimer(), 0.0f);

  // Spent: a later device stays.
  ASSERT_TRUE(selector.TrySetState(VRSelector::Anaglyph));
  selector.Update(10.0f);
  EXPECT_EQ(selector.GetCurrentState(), VRSelector::Anaglyph);
}

// On the desktop the window's swaps wait for the monitor; in a headset,
// whose runtime paces the frames, they do not, and the Oculus headset
// alone wants the pointer that follows the head. A headset that does not
// start leaves the desktop's pacing.
TEST_F(VRSelectorTest, EachStatePacesTheWindowAndChoosesThePointer) {
  VRSelector selector(openVR_, oculus_, &camera_);
  selector.Init();
  auto window = std::make_shared<testing_support::RecordedSelectorWindow>();
  selector.SetWindow(window);
  // The rows run in order on one selector, so each also tests the change from the row before it.
  // Oculus, for instance, is entered from both SelectDevice and Anaglyph, and the pointer choice
  // must be dropped again after it.
  const struct {
    VRSelector::State state;
    int swapInterval;
    bool headTracked;
  } kStates[] = {
      {VRSelector::SelectDevice, 1, false}, {VRSelector::Vive, 0, false},    {VRSelector::SelectDevice, 1, false},
      {VRSelector::Oculus, 0, true},        {VRSelector::Anaglyph, 1, false}, {VRSelector::Oculus, 0, true},
      {VRSelector::Desktop, 1, false},
  };
  for (const auto& expected : kStates) {
    // Cleared before each switch so that the comparison with a one-element vector demands exactly
    // one call: a missing call fails as well as a repeated one.
    window->swapIntervals.clear();
    ASSERT_TRUE(selector.TrySetState(expected.state)) << expected.state;
    EXPECT_EQ(window->swapIntervals, std::vector<int>{expected.swapInterval}) << expected.state;
    EXPECT_EQ(selector.ShouldUseHeadTrackedPointer(), expected.headTracked) << expected.state;
  }

  openVR_.initError = 108;
  window->swapIntervals.clear();
  EXPECT_FALSE(selector.TrySetState(VRSelector::Vive));
  // The refused start still sets the interval once, to the desktop's 1, although the selector was
  // already on the desktop.
  EXPECT_EQ(window->swapIntervals, std::vector<int>{1});
  oculus_.createFails = true;
  window->swapIntervals.clear();
  EXPECT_FALSE(selector.TrySetState(VRSelector::Oculus));
  EXPECT_EQ(window->swapIntervals, std::vector<int>{1});
  EXPECT_FALSE(selector.ShouldUseHeadTrackedPointer()) << "no headset started";
  selector.SetWindow(nullptr);
}

// The switch that reports SteamVR's refusal leaves the pacing to its
// caller, whether the headset starts or not; the VR-off timer's return to
// the desktop paces the window again.
TEST_F(VRSelectorTest, TheSwitchWithTheRefusalsReasonLeavesThePacingAsItWas) {
  VRSelector selector(openVR_, oculus_, &camera_);
  selector.Init();
  auto window = std::make_shared<testing_support::RecordedSelectorWindow>();
  selector.SetWindow(window);
  std::string reason;
  ASSERT_TRUE(selector.TrySetState(VRSelector::Vive, reason));
  openVR_.initError = 108;
  // The selector is already in Vive, so this shows that asking for the current state is not a
  // no-op: the runtime is started again and can refuse.
  EXPECT_FALSE(selector.TrySetState(VRSelector::Vive, reason));
  EXPECT_EQ(reason, "stand-in refusal (108)");
  ASSERT_TRUE(selector.TrySetState(VRSelector::Desktop, reason));
  // Covers all three switches above: a start, a refusal and a return to the desktop.
  EXPECT_TRUE(window->swapIntervals.empty());

  // Lifts the refusal so that the headset can start again for the timer part.
  openVR_.initError = NQ::OpenVR::kInitNoError;
  ASSERT_TRUE(selector.TrySetState(VRSelector::Vive, reason));
  selector.SetVrOffTimer(0.5f);
  selector.Update(1.0f);
  ASSERT_EQ(selector.GetCurrentState(), VRSelector::Desktop);
  // The list was empty before, and the switch to Vive used the form with a reason, so the single 1
  // can only come from the timer running out.
  EXPECT_EQ(window->swapIntervals, std::vector<int>{1});
  selector.SetWindow(nullptr);
}

}  // namespace
