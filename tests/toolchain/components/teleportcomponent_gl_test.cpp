// The teleport in a running application's room, aimed with the touchpad
// through the OpenVR back end: a quick click cancels, a held aim moves the
// head over the target after the wait and the smooth move while the ray
// keeps following the hand, chairs snap in table mode, targets off the
// walking area or in the sky are refused and coloured, an upward ray fades,
// and demo and mirror mode block it.
#include "toolchain/components/teleportcomponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/glcontext.h"
#include "support/glmexpect.h"
#include "support/headsetrig.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "toolchain/tool.h"
#include "tutorial/tutorialrun.h"
#include "vqapplication.h"

namespace {

using namespace NQ::OpenVR;

constexpr float kTeleportFrame = 0.05f;
const glm::vec3 kTeleportHead(0.2f, 0.1f, 1.6f);

// A controller whose -z axis points `degrees` away from world +z, towards +x.
glm::mat4 TeleportAim(float degrees) {
  return glm::rotate(glm::mat4(1.0f), glm::radians(degrees) + static_cast<float>(M_PI), glm::vec3(0, 1, 0));
}

glm::ivec3 TeleportTestColor(const char* name) {
  return glm::ivec3(glm::vec3(GUILoader::GetInstance().GetColorVariable(name)) * 255.0f);
}

class TeleportTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    room_ = app_.GetCore()->GetRoom();
    ASSERT_NE(room_, nullptr);
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->Pose(testing_support::HeadsetRig::kHeadIndex, kTeleportHead);
    rig_->Start();
    // Tracking space where the world is, whatever the start-up placed.
    World().SetRotation(0.0f);
    World().SetPosition(glm::vec3(0.0f));
    teleport_ = rig_->ActiveTool(true)->GetTeleport();
    ASSERT_NE(teleport_, nullptr);
  }
  void TearDown() override {
    rig_.reset();
    app_.Free();
  }
  NQ::VRWorldTransform& World() { return *app_.GetCore()->GetVRWorldTransform(); }
  // From 1.5 m up, 135 degrees from +z: the floor 1.5 m ahead in x.
  void AimFrom(const glm::vec3& hand, float degrees = 135.0f) { rig_->PoseHand(true, hand, TeleportAim(degrees)); }
  void Frames(int count) {
    for (int frame = 0; frame < count; ++frame) rig_->Frame(kTeleportFrame);
  }
  // Grip held, the touchpad pressed for `frames` frames and let go.
  void PressFor(int frames) {
    rig_->Press(true, kGripButton);
    rig_->Press(true, kAxis0Button);
    Frames(frames);
    rig_->Unpress(true, kAxis0Button);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
  RoomManager* room_ = nullptr;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  TeleportComponent* teleport_ = nullptr;
};

TEST_F(TeleportTest, AQuickClickCancelsAndAHeldAimMovesTheHeadOverTheLatestTarget) {
  AimFrom(glm::vec3(0.0f, 0.0f, 1.5f));
  PressFor(1);
  rig_->Frame(kTeleportFrame);
  EXPECT_FALSE(teleport_->IsAiming());
  Frames(6);
  testing_support::ExpectNear(World().GetPosition(), glm::vec3(0.0f));

  PressFor(4);
  EXPECT_TRUE(teleport_->IsTargetValid());
  testing_support::ExpectNear(teleport_->GetTarget(), glm::vec3(1.5f, 0.0f, 0.0f));
  EXPECT_EQ(teleport_->GetRay().GetColor(), TeleportTestColor("Accent"));
  // During the wait the ray still follows the hand.
  AimFrom(glm::vec3(0.0f, 0.5f, 1.5f));
  rig_->Frame(kTeleportFrame);
  testing_support::ExpectNear(teleport_->GetTarget(), glm::vec3(1.5f, 0.5f, 0.0f));
  Frames(2);
  SCOPED_TRACE("the move is smooth, not a jump");
  testing_support::ExpectNear(World().GetPosition(), glm::vec3(0.0f));
  rig_->Frame(0.1f);
  const glm::vec3 head = World().GetWorldHeadPosition();
  testing_support::ExpectNear(head, glm::vec3(1.5f, 0.5f, kTeleportHead.z), 1e-4f);
  EXPECT_FALSE(teleport_->IsAiming());
}

TEST_F(TeleportTest, PressAndReleaseEndTheTutorialStepsThatWaitForThem) {
  testing_support::LoadTutorialSteps(R"(<tutorial>
    <step endevent="TeleportPress" /><step endevent="TeleportUnpress" /><step endevent="MenuMoveStep" />
  </tutorial>)");
  Tutorial& tutorial = Tutorial::GetInstance();
  tutorial.Start();
  teleport_->Unpress();
  EXPECT_EQ(tutorial.GetCurrentStep(), 0);
  teleport_->Press();
  EXPECT_EQ(tutorial.GetCurrentStep(), 1);
  teleport_->Unpress();
  EXPECT_EQ(tutorial.GetCurrentStep(), 2);
  testing_support::FinishTutorialRun();
}

TEST_F(TeleportTest, InTableModeAnAimNearAChairSnapsOntoItAndSeatsTheHeadAboveIt) {
  struct Case {
    bool colourBlind;
    const char* colour;
  };
  for (const Case& c : {Case{false, "GreenTeleport"}, Case{true, "Accent"}}) {
    ConfigManager::SetBoolVariable("useColorBlindMode", c.colourBlind);
    room_->SetTableSeating(RoomManager::ConferenceTable);
    room_->SetChairCount(5);
    room_->Update(0.016f);
    // Back where the last case's move began.
    World().StopTransitions();
    World().SetPosition(glm::vec3(0.0f));
    ASSERT_FALSE(room_->GetChairTransforms().empty());
    const glm::mat4 chair = room_->GetChairTransforms()[0];
    const glm::vec3 seat(chair[3]);
    // 0.3 short of the chair's point.
    AimFrom(glm::vec3(seat.x - 1.2f, seat.y, seat.z + 1.5f));
    PressFor(4);
    EXPECT_TRUE(teleport_->IsSnappedToChair());
    testing_support::ExpectNear(teleport_->GetTarget(), seat);
    EXPECT_EQ(teleport_->GetRay().GetColor(), TeleportTestColor(c.colour)) << c.colour;
    rig_->TakePulses(true);
    Frames(3);
    rig_->Frame(0.1f);
    testing_support::ExpectNear(World().GetWorldHeadPosition(), seat + glm::vec3(0.0f, 0.0f, 1.2f), 1e-4f);
    EXPECT_EQ(room_->GetSelectedChairTransform(), chair);
    const std::vector<uint16_t> pulses = rig_->TakePulses(true);
    EXPECT_NE(std::find(pulses.begin(), pulses.end(), 1000), pulses.end()) << "the seat's pulse";
  }
}

TEST_F(TeleportTest, TargetsOffTheWalkingAreaOrInTheSkyAreRefusedAndColoured) {
  struct Case {
    glm::vec3 hand;
    float degrees;
    glm::vec3 target;
    glm::ivec3 colour;
  };
  // Off the area (x up to 3.5), no fade; in the sky 55 degrees from +z,
  // where the fade is half way: (100, 10, 10) becomes (50, 30, 5).
  for (const Case& c : {Case{{3.0f, 0.0f, 1.5f}, 135.0f, {4.5f, 0.0f, 0.0f}, {100, 10, 10}},
                        Case{{0.0f, 0.0f, 1.5f}, 55.0f, glm::vec3(-1000.0f), {50, 30, 5}}}) {
    AimFrom(c.hand, c.degrees);
    PressFor(4);
    testing_support::ExpectNear(teleport_->GetTarget(), c.target, 1e-4f);
    EXPECT_FALSE(teleport_->IsTargetValid());
    EXPECT_EQ(teleport_->GetRay().GetColor(), c.colour) << c.degrees;
    Frames(6);
    testing_support::ExpectNear(World().GetPosition(), glm::vec3(0.0f));
  }
}

TEST_F(TeleportTest, DemoModeAndMirrorModeAimNothing) {
  AimFrom(glm::vec3(0.0f, 0.0f, 1.5f));
  for (int blocker = 0; blocker < 2; ++blocker) {
    ConfigManager::SetBoolVariable("demoMode", blocker == 0);
    app_.GetCore()->GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::IsMirrorModeEnabled,
                                                       blocker == 1 ? 1 : 0);
    PressFor(4);
    EXPECT_FALSE(teleport_->IsAiming());
    Frames(6);
    testing_support::ExpectNear(World().GetPosition(), glm::vec3(0.0f));
  }
  ConfigManager::SetBoolVariable("demoMode", false);
  app_.GetCore()->GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::IsMirrorModeEnabled, 0);
}

}  // namespace
