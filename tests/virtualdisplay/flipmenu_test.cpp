// The flip menu in a Core without GL (no models, no labels): when it shows
// and how large its buttons are as the hand turns towards the eyes, that
// it never shows on the desktop and its touch points follow, and what each
// button's action does to the settings, the room and the button.
#include "virtualdisplay/flipmenu.h"

#include <cmath>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/touchpoint.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/userfolders.h"

namespace {

using R = StateSync::GlobalStateRecord;

constexpr const char* kFlipButtons[] = {"GrabMove", "Podium", "CutSurfaces", "Mute"};

class FlipMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    menu_ = core_.GetFlipMenu();
    ASSERT_NE(menu_, nullptr);
    menu_->SetHeadsetQuery([this] { return headset_; });
  }
  void TearDown() override { ConfigManager::SetVariableChangedCallback({}); }

  // With the wrist frame at the origin unturned the menu's up axis is -x:
  // a head whose z axis leans that way by `facing` faces the hand so much.
  void FaceTheHand(float facing) {
    glm::mat4 head(1.0f);
    head[2] = glm::vec4(-facing, std::sqrt(1.0f - facing * facing), 0.0f, 0.0f);
    core_.GetVRWorldTransform()->SetHeadPose(head);
  }
  float ButtonScale(const char* name) const { return glm::length(glm::vec3(menu_->GetButton(name)->GetModelMatrix()[0])); }
  bool PointsEnabled() const {
    bool all = true;
    bool any = false;
    for (const char* name : kFlipButtons) {
      const bool enabled = menu_->GetButton(name)->GetTouchPoint()->m_enabled;
      all = all && enabled;
      any = any || enabled;
    }
    EXPECT_EQ(all, any) << "the four points go together";
    return all;
  }
  void Press(const char* name) { menu_->GetButton(name)->GetTouchPoint()->DragStart(); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  FlipMenu* menu_ = nullptr;
  bool headset_ = true;
};

TEST_F(FlipMenuTest, TheMenuShowsAndGrowsAsTheHandFacesTheEyesAndItsPointsFollowAFrameLater) {
  struct Case {
    float facing;
    bool visible;
    float scale;
  };
  menu_->Update();
  for (const Case& c : {Case{0.85f, true, 0.5f}, Case{0.95f, true, 1.0f}, Case{0.79f, false, 0.0f},
                        Case{0.9f, true, 1.0f}}) {
    SCOPED_TRACE(c.facing);
    const bool wasVisible = menu_->IsVisible();
    FaceTheHand(c.facing);
    menu_->Update();
    EXPECT_NEAR(menu_->GetFacing(), c.facing, 1e-5f);
    EXPECT_EQ(menu_->IsVisible(), c.visible);
    EXPECT_EQ(PointsEnabled(), wasVisible) << "the points follow the previous frame's decision";
    menu_->Update();
    EXPECT_EQ(PointsEnabled(), c.visible);
    if (c.visible) {
      for (const char* name : kFlipButtons) EXPECT_NEAR(ButtonScale(name), c.scale, 1e-4f) << name;
    }
  }
  // The buttons stand at their offsets about the base point 31 mm up the hand.
  const glm::vec3 grab = menu_->GetButton("GrabMove")->GetPosition();
  const glm::vec3 cut = menu_->GetButton("CutSurfaces")->GetPosition();
  EXPECT_NEAR(glm::distance(grab, cut), std::sqrt(0.02f), 1e-5f);
  EXPECT_NEAR(glm::length((grab + menu_->GetButton("Podium")->GetPosition()) * 0.5f), 0.031f, 1e-5f);
}

TEST_F(FlipMenuTest, OnTheDesktopTheMenuNeverShowsAndCannotBePressed) {
  headset_ = false;
  FaceTheHand(1.0f);
  for (int frame = 0; frame < 3; ++frame) {
    menu_->Update();
    EXPECT_FALSE(menu_->IsVisible());
  }
  EXPECT_FALSE(PointsEnabled());
}

TEST_F(FlipMenuTest, GrabToMoveTogglesUnlessMirrorModeIsOn) {
  Press("GrabMove");
  EXPECT_TRUE(menu_->GetGrabToMove());
  EXPECT_TRUE(menu_->GetButton("GrabMove")->GetState());
  EXPECT_EQ(menu_->GetButton("GrabMove")->GetColour(), FlipMenuButton::kOnColour);
  core_.GetMultiplayerClient()->UpdateIsMirrorModeEnabled(true);
  ASSERT_TRUE(core_.GetWorldState()->GetIsMirrorModeEnabled());
  Press("GrabMove");
  EXPECT_TRUE(menu_->GetGrabToMove());
  EXPECT_TRUE(menu_->GetButton("GrabMove")->GetState());
  // Mirror mode also keeps the button off when the menu starts.
  menu_->Init();
  EXPECT_FALSE(menu_->GetButton("GrabMove")->GetState());
}

TEST_F(FlipMenuTest, CutSurfacesInvertsTheSavedSettingTellsTheHostOnceAndTheRoom) {
  int changes = 0;
  ConfigManager::SetVariableChangedCallback([&changes] { ++changes; });
  const bool before = ConfigManager::GetBoolVariable("cutMesh");
  Press("CutSurfaces");
  EXPECT_EQ(ConfigManager::GetBoolVariable("cutMesh"), !before);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(boost::filesystem::exists(folders_.LocalAppData() / ConfigManager::kConfigFile));
  EXPECT_EQ(core_.GetWorldState()->GetField<uint8_t>(R::CutMeshes) != 0, !before);
  EXPECT_EQ(menu_->GetButton("CutSurfaces")->GetState(), !before);
}

TEST_F(FlipMenuTest, MuteTogglesTheMicrophoneUnlessInDemoModeAndAMutedClientTurnsItRed) {
  MultiplayerClient& client = *core_.GetMultiplayerClient();
  client.SetIsMuted(false);
  ConfigManager::SetBoolVariable("demoMode", true);
  Press("Mute");
  EXPECT_FALSE(client.GetIsMuted());
  ConfigManager::SetBoolVariable("demoMode", false);
  Press("Mute");
  EXPECT_TRUE(client.GetIsMuted());
  EXPECT_EQ(menu_->GetButton("Mute")->GetColour(), FlipMenuButton::kMutedColour);
  Press("Mute");
  EXPECT_EQ(menu_->GetButton("Mute")->GetColour(), FlipMenuButton::kOffColour);
  // Muted elsewhere: the next frame shows it.
  client.SetIsMuted(true);
  menu_->Update();
  EXPECT_EQ(menu_->GetButton("Mute")->GetColour(), FlipMenuButton::kMutedColour);
}

TEST_F(FlipMenuTest, ThePodiumReadsDisabledAndAnUnknownButtonNameChangesNothing) {
  Press("Podium");
  menu_->Update();
  EXPECT_FALSE(menu_->GetButton("Podium")->GetState());
  menu_->SetButtonState("Podium", true);
  EXPECT_EQ(menu_->GetButton("Podium")->GetColour(), FlipMenuButton::kOnColour);
  menu_->SetButtonState("NoSuchButton", true);
  EXPECT_EQ(menu_->GetButton("NoSuchButton"), nullptr);
  for (const char* name : kFlipButtons) {
    EXPECT_FLOAT_EQ(menu_->GetButton(name)->GetTouchPoint()->GetRadius(), 0.045f) << name;
    EXPECT_FALSE(menu_->GetButton(name)->GetTouchPoint()->IsMovable()) << name;
  }
}

}  // namespace
