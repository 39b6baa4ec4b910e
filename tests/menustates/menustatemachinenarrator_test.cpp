// The narrator display of an engine built off-screen: where the owner's
// mirrored menu is placed, the owner's rays it draws, the owners it refuses,
// and the radial-menu markers of the room's other users. The room is the
// client's state set directly: user 1 is this engine, the world state is
// written as peers' snapshots would.
#include "menustates/menustatemachine.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "configsettings/configmanager.h"
#include "interactiveobject/interactivepoint.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatefactory.h"
#include "menustates/probestate.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

using namespace menustate_test;

namespace {

using R = StateSync::GlobalStateRecord;
using VD = VirtualDisplay;

// Slot numbers in the simulated room. The owner's number is the high byte of the narration word
// and also its bit in the per-user masks, so owner 0 appears there as 1u << 0.
constexpr int32_t kNarratorTestLocalUser = 1;
constexpr int32_t kNarratorTestOwner = 0;

// Each test writes the world state's fields directly, calls the machine's render hooks by hand in
// place of a frame loop, and reads the result back from the narrator display's handle, its view
// visibility or the vertices queued in the geometry renderer.
class MenuStateMachineNarratorTest : public testing::Test {
 protected:
  void SetUp() override {
    MultiplayerClient& client = *core_.GetMultiplayerClient();
    MultiplayerClientTestAccess::SetState(client, MultiplayerClient::Connected);
    MultiplayerClientTestAccess::SetUserId(client, kNarratorTestLocalUser);
    // Bits 0, 1 and 3 are set: the owner, this engine and one further user.
    MultiplayerClientTestAccess::SetClientSlots(client, 0b1011u);
  }
  void TearDown() override {
    // The word 0 releases a mirrored state, whose deletion finishes as a task manager completion.
    // WaitForAll and then Update run that completion here, while core_ still exists, since the
    // members are destroyed only after TearDown.
    MultiplayerClientTestAccess::SetState(*core_.GetMultiplayerClient(), MultiplayerClient::Offline);
    machine_->UpdateNarrationMenuState(0);
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
  }

  StateSync::WorldState& World() { return *core_.GetWorldState(); }
  VirtualDisplay& Narrator() { return *core_.GetNarratorVirtualDisplay(); }
  glm::mat4 NarratorPlacement() { return Narrator().GetHandleObject()->GetWorldTransform(); }
  void SetHand(int user, bool right, const glm::mat4& pose) {
    // The record keeps one array of matrices per hand, indexed by user. User 3's left pose, for
    // example, starts 3 * kMat4Bytes after HandleTransformsFirst.
    World().SetField((right ? R::HandleTransformsSecond : R::HandleTransformsFirst) + user * R::kMat4Bytes, pose);
  }
  // The owner opens its main menu, its menus open bit set.
  void OwnerOpensMainMenu(int owner = kNarratorTestOwner) {
    // This replaces the whole mask, so the other users' menus read as closed. The word then packs
    // the owner above the state id: owner 1 with the main menu gives 0x0101.
    World().SetField<uint32_t>(R::AreMenusOpen, 1u << owner);
    machine_->UpdateNarrationMenuState(static_cast<uint16_t>((owner << 8) | IState::kMainMenuState));
  }

  // Declaration order matters: the redirected folders and fresh settings must be in place before
  // Core is built and must outlive it, and machine_ is read from core_. While main_ lives, the
  // factory builds a MainProbe for the main menu.
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  MenuStateMachine* machine_ = core_.GetMenuStateMachine();
  const MenuStateFactory::Scoped main_{IState::kMainMenuState, MenuStateFactory::MakerOf<MainProbe>()};
};

TEST_F(MenuStateMachineNarratorTest, TheFirstShownFrameDrawsTheDisplayVanishinglySmallThenAtTheOwnersMenu) {
  // The rotation is applied after the translation, so the menu does not sit at (1, 1.5, -2) but at
  // that point turned by 0.5 radians about Y. A placement that dropped the rotation or swapped the
  // order would fail the comparison.
  const glm::mat4 owners = glm::translate(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0)), glm::vec3(1, 1.5f, -2));
  World().SetField(R::NarrationMenuTransform, owners);
  OwnerOpensMainMenu();
  ASSERT_TRUE(machine_->IsNarrationMenuShown());
  machine_->OnNarratorUIPreRender();
  // The handle keeps a point's w: the display is scaled, not moved.
  EXPECT_EQ(NarratorPlacement(), glm::scale(glm::mat4(1.0f), glm::vec3(0.001f)));
  // Only the second pre-render uses the owner's transform, which is why the other tests run two
  // frames before they measure anything.
  machine_->OnNarratorUIPreRender();
  const glm::mat4 placed = NarratorPlacement();
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) EXPECT_NEAR(placed[column][row], owners[column][row], 1e-5f);
  }
}

TEST_F(MenuStateMachineNarratorTest, NothingIsMirroredWhileThisUserOwnsTheMenu) {
  // A recognisable placement that must survive. mat4(2.0f) also puts 2 into w, but the handle
  // reads back with w at 1, hence the pure scale expected below.
  Narrator().SetHandleObjectTransform(glm::mat4(2.0f));
  OwnerOpensMainMenu(kNarratorTestLocalUser);
  // Two frames are needed: the first would expose the 0.001 shrink and the second a move to the
  // owner's menu.
  for (int frame = 0; frame < 2; ++frame) machine_->OnNarratorUIPreRender();
  EXPECT_EQ(NarratorPlacement(), glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
  EXPECT_TRUE(core_.GetGeometryRenderer()->GetVertices().empty());
}

TEST_F(MenuStateMachineNarratorTest, AnOwnerBeyondTheRecordsUserTablesCountsAsNone) {
  // The per-user masks have 32 bits, so 32 is the first owner without a slot, and 255 is the
  // largest the word's high byte can hold. Owner 32 with the main menu is the word 0x2001.
  for (int owner : {32, 33, 255}) {
    machine_->UpdateNarrationMenuState(static_cast<uint16_t>((owner << 8) | IState::kMainMenuState));
    EXPECT_EQ(machine_->GetNarrationOwner(), MenuStateMachine::kNoNarrationOwner) << owner;
    EXPECT_FALSE(machine_->IsNarrationMenuShown()) << owner;
    EXPECT_EQ(machine_->GetNarrationMenuState(), nullptr) << owner;
    machine_->OnNarratorUIPreRender();
    EXPECT_TRUE(core_.GetGeometryRenderer()->GetVertices().empty()) << owner;
  }
  // The last valid slot, word 0x1F01, is still accepted, which fixes the limit between 31 and 32.
  machine_->UpdateNarrationMenuState(static_cast<uint16_t>((31 << 8) | IState::kMainMenuState));
  EXPECT_EQ(machine_->GetNarrationOwner(), 31);
  EXPECT_TRUE(machine_->IsNarrationMenuShown());
}

// The owner's right hand points at the centre of the mirrored menu panel
// from half a metre in front of it: the glow line runs from 5 cm along the
// ray to the panel. Records before version 24 aim from the pose itself;
// later ones from the controller's tip, tilted down by 30 degrees.
TEST_F(MenuStateMachineNarratorTest, TheOwnersRayEndsOnTheMirroredMenuFromThePoseOrTheTiltedTip) {
  World().SetField(R::NarrationMenuTransform, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.2f, -1.0f)));
  OwnerOpensMainMenu();
  for (int frame = 0; frame < 2; ++frame) machine_->OnNarratorUIPreRender();
  Narrator().SetViewVisible(VD::kMenuView, true);
  // Read only after both frames, because the first one leaves the display at a thousandth of its
  // size and the panel's transform follows the display.
  const glm::mat4 panel = Narrator().GetViewTransform(VD::kMenuView);
  const glm::vec3 centre(panel[3]);
  // The panel's columns may carry its size as scale. Normalising them leaves a pure rotation, so
  // the distances measured along the ray below stay in metres.
  const glm::mat4 facing(glm::mat3(glm::normalize(glm::vec3(panel[0])), glm::normalize(glm::vec3(panel[1])),
                                    glm::normalize(glm::vec3(panel[2]))));
  // A hand points along its own negative Z axis. The start lies half a metre back along that ray,
  // so the panel's centre is hit at distance 0.5.
  const glm::vec3 direction = -glm::vec3(facing[2]);
  const glm::vec3 start = centre - 0.5f * direction;
  // Turning by -30 degrees about X takes the forward direction (0, 0, -1) to (0, -0.5, -0.866),
  // which is downwards.
  const glm::mat4 tilt = glm::rotate(glm::mat4(1.0f), glm::radians(-30.0f), glm::vec3(1, 0, 0));
  const glm::vec3 tip(0.0f, -0.03804136f, 0.07037652f);
  struct Case {
    int32_t version;
    glm::mat4 pose;
  };
  glm::mat4 plain = facing;
  plain[3] = glm::vec4(start, 1.0f);
  // The pose is built backwards from the wanted ray: with the inverse tilt included, pose * tilt
  // gives exactly facing, so both versions must yield the same line.
  glm::mat4 tilted = facing * glm::inverse(tilt);
  // The tip offset is turned by facing, the orientation after the tilt, and its w of 0 keeps
  // translation out. Taking it off the start puts the tip, not the hand's origin, at the start of
  // the ray.
  tilted[3] = glm::vec4(start - glm::vec3(facing * glm::vec4(tip, 0.0f)), 1.0f);
  for (const Case& c : {Case{23, plain}, Case{24, tilted}}) {
    World().SetField<int32_t>(R::Version, c.version);
    SetHand(kNarratorTestOwner, true, c.pose);
    // Five metres down and unrotated, the left hand's ray misses the panel. If it hit, the line
    // would have more than two vertices.
    SetHand(kNarratorTestOwner, false, glm::translate(glm::mat4(1.0f), glm::vec3(0, -5, 0)));
    // Vertices gather in the renderer until cleared, so without this the second case would also
    // count the first one's line.
    core_.GetGeometryRenderer()->Clear(false);
    machine_->OnNarratorUIPreRender();
    const std::vector<GeometryVertex>& line = core_.GetGeometryRenderer()->GetVertices();
    // This has to be an ASSERT, because the loop below indexes both vertices.
    ASSERT_EQ(line.size(), 2u) << "only the right hand hits, version " << c.version;
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(line[0].position[axis], (start + 0.05f * direction)[axis], 1e-4f) << c.version;
      EXPECT_NEAR(line[1].position[axis], centre[axis], 1e-4f) << c.version;
    }
    EXPECT_FLOAT_EQ(line[0].size, 0.002f);
    EXPECT_EQ(core_.GetGeometryRenderer()->GetIndices(GeometryRenderer::GlowLines).size(), 2u);
  }
}

// A key-frame video films no presenter's rays unless pictures are to show
// tools.
TEST_F(MenuStateMachineNarratorTest, AKeyFrameVideoLeavesTheOwnersRaysOutUnlessToolsAreFilmed) {
  World().SetField(R::NarrationMenuTransform, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.2f, -1.0f)));
  OwnerOpensMainMenu();
  for (int frame = 0; frame < 2; ++frame) machine_->OnNarratorUIPreRender();
  Narrator().SetViewVisible(VD::kMenuView, true);
  const glm::mat4 panel = Narrator().GetViewTransform(VD::kMenuView);
  glm::mat4 pose(glm::mat3(glm::normalize(glm::vec3(panel[0])), glm::normalize(glm::vec3(panel[1])),
                           glm::normalize(glm::vec3(panel[2]))));
  // The panel's Z axis points towards the viewer, so this places the hand half a metre in front of
  // the centre, aiming straight back at it.
  pose[3] = glm::vec4(glm::vec3(panel[3]) + 0.5f * glm::vec3(pose[2]), 1.0f);
  // Version 23 aims from the pose itself, so no tilt or tip offset has to be undone here.
  World().SetField<int32_t>(R::Version, 23);
  SetHand(kNarratorTestOwner, true, pose);
  SetHand(kNarratorTestOwner, false, glm::translate(glm::mat4(1.0f), glm::vec3(0, -5, 0)));
  KeyFrameManager& keyFrames = *core_.GetKeyFrameManager();
  // The first row is the control: it proves that the pose hits the panel, so the 0 in the second
  // row can only come from capturing. The third row shows the setting overriding the capture.
  const struct {
    bool capturing;
    bool toolsFilmed;
    size_t vertices;
  } cases[] = {{false, false, 2u}, {true, false, 0u}, {true, true, 2u}};
  for (const auto& c : cases) {
    keyFrames.SetIsCapturing(c.capturing);
    ConfigManager::SetBoolVariable("RenderToolsForScreenshot", c.toolsFilmed);
    core_.GetGeometryRenderer()->Clear(false);
    machine_->OnNarratorUIPreRender();
    EXPECT_EQ(core_.GetGeometryRenderer()->GetVertices().size(), c.vertices)
        << "capturing " << c.capturing << ", tools filmed " << c.toolsFilmed;
  }
  keyFrames.SetIsCapturing(false);
}

// Outside a room, a playing narration's narrator (slot 0) shows its radial
// menus; an idle player shows none.
TEST_F(MenuStateMachineNarratorTest, APlayingNarrationsNarratorShowsItsRadialMenusOutsideARoom) {
  MultiplayerClient& client = *core_.GetMultiplayerClient();
  // SetUp's room is undone: offline, no slots taken, and this engine's id is 0, the same number as
  // the narrator's slot. The markers must appear even though the ids match.
  MultiplayerClientTestAccess::SetState(client, MultiplayerClient::Offline);
  MultiplayerClientTestAccess::SetUserId(client, 0);
  MultiplayerClientTestAccess::SetClientSlots(client, 0u);
  const glm::mat4 hand = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 1.0f, 0.0f));
  SetHand(0, true, hand);
  World().SetField<uint32_t>(R::AreRightRadialMenusOpen, 1u);
  NarrationPlayer& player = *core_.GetNarrationPlayer();
  machine_->OnNarratorUIRender(core_.GetCamera());
  EXPECT_FALSE(Narrator().IsViewVisible(VD::kRightMarkers)) << "no narration plays";
  // The state is forced without a narration being loaded, so it is put back to Idle at the end,
  // before teardown.
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Playing);
  machine_->OnNarratorUIRender(core_.GetCamera());
  EXPECT_TRUE(Narrator().IsViewVisible(VD::kRightMarkers));
  EXPECT_EQ(machine_->GetCachedRadialPose(0, true), hand);
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
}

TEST_F(MenuStateMachineNarratorTest, ARadialMenusMarkersStayWhereItOpenedForEachUser) {
  const auto at = [](float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 1.0f, 0.0f)); };
  // Both masks are rewritten in full before each render, so a bit left out of the arguments means
  // that the user's menu is closed in that frame.
  const auto frame = [&](uint32_t leftOpen, uint32_t rightOpen) {
    World().SetField<uint32_t>(R::AreLeftRadialMenusOpen, leftOpen);
    World().SetField<uint32_t>(R::AreRightRadialMenusOpen, rightOpen);
    machine_->OnNarratorUIRender(core_.GetCamera());
  };
  // User 3 is now the only other user, so the views' visibility after a frame reflects that user
  // alone.
  MultiplayerClientTestAccess::SetClientSlots(*core_.GetMultiplayerClient(), (1u << 3) | (1u << kNarratorTestLocalUser));
  SetHand(3, false, at(1.0f));
  frame(1u << 3, 0u);
  EXPECT_EQ(machine_->GetCachedRadialPose(3, false), at(1.0f));
  EXPECT_TRUE(Narrator().IsViewVisible(VD::kLeftMarkers));
  EXPECT_FALSE(Narrator().IsViewVisible(VD::kRightMarkers));
  // The hand moves while the menu stays open. The pose is cached when the open bit goes from clear
  // to set, so x stays 1 until a frame with the bit clear has passed; the next opening then takes
  // x = 2.
  SetHand(3, false, at(2.0f));
  frame(1u << 3, 0u);
  EXPECT_EQ(machine_->GetCachedRadialPose(3, false), at(1.0f)) << "the open menu keeps its place";
  frame(0u, 0u);
  EXPECT_FALSE(Narrator().IsViewVisible(VD::kLeftMarkers));
  frame(1u << 3, 0u);
  EXPECT_EQ(machine_->GetCachedRadialPose(3, false), at(2.0f)) << "reopened where the hand is now";

  // A second user's menus are cached on their own.
  MultiplayerClientTestAccess::SetClientSlots(*core_.GetMultiplayerClient(), (1u << 3) | (1u << 5));
  SetHand(5, true, at(5.0f));
  SetHand(3, true, at(3.0f));
  // User 3's left menu was already open in the previous frame and keeps x = 2, while both right
  // menus open in this frame and take the current hands.
  frame(1u << 3, (1u << 5) | (1u << 3));
  EXPECT_EQ(machine_->GetCachedRadialPose(5, true), at(5.0f));
  EXPECT_EQ(machine_->GetCachedRadialPose(3, true), at(3.0f));
  EXPECT_EQ(machine_->GetCachedRadialPose(3, false), at(2.0f));
  // The users share the marker views, so the visibility left after a render is that of the last
  // user drawn. User 5 has only a right menu open, which hides the left markers although user 3's
  // left menu is open.
  EXPECT_TRUE(Narrator().IsViewVisible(VD::kRightMarkers)) << "user 5 is drawn last";
  EXPECT_FALSE(Narrator().IsViewVisible(VD::kLeftMarkers));
}

TEST_F(MenuStateMachineNarratorTest, TheRemoteHandsAreAPlainLeftAndRightController) {
  // The call returns the right hand it has just made. A caller that keeps the pointer across
  // another call holds the earlier hand, not the one made last.
  const NQ::VR::IControllerPtr right = machine_->SetNarratorVirtualDisplay(&Narrator());
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->GetName(), "right");
  EXPECT_EQ(right->GetDeviceNumber(), 1);
  EXPECT_TRUE(right->GetIsRightHand());
  EXPECT_NE(machine_->SetNarratorVirtualDisplay(&Narrator()), right) << "each call makes new hands";
}

}  // namespace
