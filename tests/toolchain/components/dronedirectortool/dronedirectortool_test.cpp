// The drone director tool on a headset over the stand-in OpenVR runtime
// (no GL context): the selfie stick's length, its ticks and its ends, where
// the trigger's release puts the drone or, with the grip held, the
// teleprompter, the font size steps at their ends, the value texts, and
// the two hands' menus keeping the focus label in step.
#include "toolchain/components/dronedirectortool/dronedirectortoollogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "capture/dronecamera.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "presentations/teleprompter.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/headsetrig.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using DroneButton = NQ::VR::IController::Button;

// Seconds per frame. Counts in the tests follow from it: 40 frames are two seconds, and at half a
// unit per second the stick changes by 0.025 a frame.
constexpr float kDroneStep = 0.05f;

// Both hands hold the tool: the right one is driven through its logic, the left one serves the
// menu test. Button presses go straight to the logic, while the grip and the poses pass through
// the rig and need a frame to arrive. Pulses also lag by a frame, which is why they are counted
// through TakePulses. SetUp discards the pulses of its own frame, so each test counts from zero.
class DroneDirectorToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    // The positions expected after a trigger release depend on this pose together with the
    // starting stick length of 1.
    rig_->PoseHand(true, glm::vec3(0.0f, 0.0f, 1.0f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    right_ = rig_->GetToolchain().EquipTool("DroneDirectorTool");
    left_ = rig_->GetToolchain().EquipToolOtherHand("DroneDirectorTool");
    ASSERT_TRUE(right_ && left_);
    logic_ = right_->GetComponent<DroneDirectorToolLogic>();
    ASSERT_NE(logic_, nullptr);
    rig_->Frame(kDroneStep);
    rig_->TakePulses(true);
  }
  void TearDown() override {
    // These managers are singletons that outlive the fixture, so their root paths are reset for
    // the tests that follow.
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  NQ::VR::IControllerPtr Hand() const { return right_->GetController(); }
  DroneCamera& Drone() const { return *rig_->GetCore().GetDroneCamera(); }
  void Frames(int count) {
    for (int frame = 0; frame < count; ++frame) rig_->Frame(kDroneStep);
  }
  // Pulses of the frames so far, sent by the back end's next update.
  size_t TakePulses() {
    // Stopping first keeps the extra frame from adding a pulse of its own; that frame only sends
    // what is still waiting.
    logic_->StopChanging();
    rig_->Frame(0.0f);
    return rig_->TakePulses(true).size();
  }
  // Hands the action directly to the tool's menu handler, so no menu has to be loaded. The value
  // matters only to actions that read one.
  static void Act(Tool& tool, const std::string& action, float value = 0.0f) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.value = value;
    tool.GetMenuHandler()->OnEvent(event);
  }

  // Declared before the tools, so it is destroyed after them.
  std::unique_ptr<HeadsetRig> rig_;
  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  // Owned by right_ and valid only as long as that tool lives.
  DroneDirectorToolLogic* logic_ = nullptr;
};

TEST_F(DroneDirectorToolTest, ExtendingForTwoSecondsDoublesTheStickWithATickEveryThreeFrames) {
  ASSERT_FLOAT_EQ(logic_->GetStickLength(), 1.0f);
  logic_->Extend();
  // Two seconds add 1.0 to the length. A tick every third frame gives 40 / 3 = 13 whole ticks,
  // with one frame left over.
  Frames(40);
  EXPECT_NEAR(logic_->GetStickLength(), 2.0f, 1e-4f);
  EXPECT_EQ(TakePulses(), 13u);
}

TEST_F(DroneDirectorToolTest, ShorteningStopsOnceBelowTheShortestAndThenPulsesEveryFrame) {
  // Ten frames of 0.025 would take 0.25 and end at -0.05, so a stick that did not stop would show
  // clearly.
  logic_->SetStickLength(0.2f);
  logic_->Shorten();
  Frames(10);
  const float stopped = logic_->GetStickLength();
  EXPECT_LT(stopped, DroneDirectorToolLogic::kMinLength);
  // The length may pass the limit within the frame that reaches it, by up to 0.5 * 0.05 = 0.025;
  // the last term allows for rounding.
  EXPECT_GT(stopped, DroneDirectorToolLogic::kMinLength - 0.5f * kDroneStep - 1e-5f) << "by at most one frame";
  // The next frame sends the last frame's pulse and pulses itself; from
  // there on one pulse a frame.
  rig_->Frame(kDroneStep);
  rig_->TakePulses(true);
  Frames(5);
  EXPECT_FLOAT_EQ(logic_->GetStickLength(), stopped);
  // Each frame sends the pulse of the one before. The five frames send one left over and four of
  // their own, and the frame inside TakePulses sends the fifth: 1 + 4 + 1 = 6.
  EXPECT_EQ(TakePulses(), 6u) << "the frame before and these five";
}

TEST_F(DroneDirectorToolTest, TheReleasePutsTheDroneAboveTheStickEndAndTellsTheRoom) {
  // Beside the stick's end, so that the drone's look-at frame is defined.
  Drone().SetFocusPoint(glm::vec3(1.0f, 0.5f, 1.6f));
  // The press only begins placing; the drone is moved by the release.
  ASSERT_TRUE(logic_->OnButtonPress(Hand(), nullptr, DroneButton::Trigger));
  EXPECT_TRUE(logic_->IsPlacing());
  ASSERT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, DroneButton::Trigger));
  EXPECT_FALSE(logic_->IsPlacing());
  const glm::vec3 target = Drone().GetDronePosition();
  EXPECT_NEAR(target.x, 0.0f, 1e-5f);
  EXPECT_NEAR(target.y, 0.0f, 1e-5f);
  EXPECT_NEAR(target.z, -0.02f, 1e-5f);
  const glm::mat4 shared =
      rig_->GetCore().GetWorldState()->GetField<glm::mat4>(StateSync::GlobalStateRecord::DroneCameraTransform);
  // Compared without a tolerance, since the shared matrix has to be the drone's own transform and
  // not one worked out again.
  EXPECT_EQ(shared, Drone().GetTransform()) << "the offline client writes the shared state at once";
  EXPECT_TRUE(Drone().GetAreMenusDirty().first && Drone().GetAreMenusDirty().second);
}

TEST_F(DroneDirectorToolTest, WithTheGripHeldTheTeleprompterGoesThereInstead) {
  Teleprompter& prompter = *rig_->GetCore().GetTeleprompter();
  // Kept to show below that a release with the grip held leaves the drone exactly where it was.
  const glm::vec3 drone = Drone().GetDronePosition();
  rig_->Press(true, NQ::OpenVR::kGripButton);
  // The controller reports the grip as held only after a frame has taken in the rig's press, and
  // the logic has to see it before the trigger.
  rig_->Frame(0.0f);
  ASSERT_TRUE(logic_->OnButtonPress(Hand(), nullptr, DroneButton::Trigger));
  EXPECT_TRUE(prompter.IsVisible());
  ASSERT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, DroneButton::Trigger));
  EXPECT_NEAR(prompter.GetPosition().z, -0.02f, 1e-5f);
  EXPECT_EQ(Drone().GetDronePosition(), drone);
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
}

TEST_F(DroneDirectorToolTest, TheFontSizeStaysWithinItsEndsAndAStoredSizeOutsideThemIsTheNearestEnd) {
  // Index 0 is the largest size and 5 the smallest, so font_bigger counts down and font_smaller
  // up. A stored value is first brought into 0 to 5 and then stepped: 9 becomes 5 and then 4, -3
  // becomes 0 and then 1.
  for (const auto& [stored, action, expected] : {std::tuple{0, "font_bigger", 0}, {5, "font_smaller", 5},
                                                 {2, "font_smaller", 3}, {9, "font_bigger", 4}, {-3, "font_smaller", 1}}) {
    ConfigManager::SetIntVariable("teleprompterFontSize", stored);
    Act(*right_, action);
    EXPECT_EQ(ConfigManager::GetIntVariable("teleprompterFontSize"), expected) << stored << " " << action;
  }
  EXPECT_STREQ(DroneDirectorToolMenuHandler::FontSizeName(0), "Large");
  EXPECT_STREQ(DroneDirectorToolMenuHandler::FontSizeName(5), "Smallest");
  EXPECT_STREQ(DroneDirectorToolMenuHandler::FontSizeName(7), "Smallest");
  // The configuration is shared by the whole process, so the last stored size would otherwise
  // carry over into later tests.
  ConfigManager::ResetVariable("teleprompterFontSize");
}

TEST_F(DroneDirectorToolTest, TheValueTextsArePercentAndTwoDecimals) {
  EXPECT_EQ(DroneDirectorToolMenuHandler::ScrollSpeedText(0.5f), "50%");
  EXPECT_EQ(DroneDirectorToolMenuHandler::MirrorSizeText(1.25f), "1.25");
}

TEST_F(DroneDirectorToolTest, AFocusChangeOnTheLeftMenuIsTheRightMenusToRefresh) {
  // Starts with both flags clear, so a flag set afterwards comes from the focus swap.
  Drone().SetAreMenusDirty(false, false);
  const int32_t before = Drone().GetFocusMode();
  Act(*left_, "swap_focus_mode");
  EXPECT_NE(Drone().GetFocusMode(), before);
  // The first flag belongs to the right menu and the second to the left. The left update has to
  // leave the first one set, or the right menu would never refresh its label.
  left_->GetMenuHandler()->Update(kDroneStep);
  EXPECT_TRUE(Drone().GetAreMenusDirty().first) << "not the left menu's own";
  right_->GetMenuHandler()->Update(kDroneStep);
  EXPECT_FALSE(Drone().GetAreMenusDirty().first);
  EXPECT_FALSE(Drone().GetAreMenusDirty().second);
}

}  // namespace
