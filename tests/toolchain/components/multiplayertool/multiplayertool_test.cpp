// The multiplayer tool on a headset without a GL context and without a
// room: teleporting onto another user's head (also for a head looking
// straight up), the emotion names, the teacher and emotion items written
// while the client records, the radial mute item and both menus' refresh,
// and the confetti that follows the held trigger.
#include "toolchain/components/multiplayertool/multiplayertoollogic.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "capture/confettimanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/supplementallibrary.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/headsetrig.h"
#include "support/recordingclient.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "toolchain/components/multiplayertool/multiplayerteleport.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using PartyButton = NQ::VR::IController::Button;

// glm indexes matrices by column, so this sets the z axis and the position and leaves x and y at
// identity. The result is generally no true rotation; use it where the z axis and the position are
// what counts.
glm::mat4 HeadAt(const glm::vec3& position, const glm::vec3& zAxis) {
  glm::mat4 head(1.0f);
  head[2] = glm::vec4(zAxis, 0.0f);
  head[3] = glm::vec4(position, 1.0f);
  return head;
}

TEST(MultiplayerTeleportTest, TheLocalHeadLandsOnTheOtherHeadLookingItsWay) {
  NQ::VRWorldTransform world;
  // The local head stands off the world's origin sideways, so turning the world also shifts the
  // head. The move has to allow for that turn, or the head misses the target.
  world.SetHeadPosition(glm::vec3(0.4f, -0.3f, 1.6f));
  TeleportToUserHead(world, HeadAt({2.0f, 3.0f, 1.7f}, {0.0f, -1.0f, 0.0f}));
  // A half turn may come out as pi or -pi, which are the same heading, so the sign is dropped.
  EXPECT_NEAR(std::fabs(world.GetRotation()), glm::pi<float>(), 1e-6f);
  const glm::vec3 head = world.GetWorldHeadPosition();
  EXPECT_NEAR(head.x, 2.0f, 1e-5f);
  EXPECT_NEAR(head.y, 3.0f, 1e-5f);
  EXPECT_NEAR(head.z, 1.7f, 1e-5f);
  // The jump is complete when the call returns, with no movement left to play out over later
  // frames.
  EXPECT_FALSE(world.IsMoving());
}

TEST(MultiplayerTeleportTest, AHeadWithoutAHorizontalGazeKeepsTheTurnAndStillMoves) {
  // Straight up or down, the z axis has a horizontal part of (0, 0), which gives no heading, and
  // normalizing it would yield NaN. The starting turn of 0.25 tells a kept rotation from one reset
  // to zero.
  for (const glm::vec3& zAxis : {glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 0.0f, -1.0f)}) {
    NQ::VRWorldTransform world;
    world.SetRotation(0.25f);
    world.SetHeadPosition(glm::vec3(0.1f, 0.2f, 1.5f));
    TeleportToUserHead(world, HeadAt({-1.0f, 4.0f, 1.2f}, zAxis));
    EXPECT_FLOAT_EQ(world.GetRotation(), 0.25f);
    const glm::vec3 head = world.GetWorldHeadPosition();
    EXPECT_TRUE(std::isfinite(head.x) && std::isfinite(head.y) && std::isfinite(head.z));
    EXPECT_NEAR(glm::distance(head, glm::vec3(-1.0f, 4.0f, 1.2f)), 0.0f, 1e-5f);
  }
}

TEST(MultiplayerMenuTextTest, EmotionNamesGiveTheirIndexAndVolumesReadAsFactors) {
  // The value is the name's place in the list, and a name outside it, such as "eyes closed", falls
  // back to 0, the same as neutral.
  for (const auto& [name, value] : {std::pair{"neutral", 0}, {"happy", 1}, {"sad", 2}, {"angry", 3}, {"party", 4},
                                    {"eyes closed", 0}, {"", 0}})
    EXPECT_EQ(MultiplayerToolMenuHandler::EmotionValue(name), value) << name;
  EXPECT_EQ(MultiplayerToolMenuHandler::GainText(0.0f), "0.0x");
  EXPECT_EQ(MultiplayerToolMenuHandler::GainText(1.5f), "1.5x");
}

// The tool is equipped in both hands because the tests check which of the two menus is marked for
// refresh. The logic under test is the right hand's.
class MultiplayerToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    right_ = rig_->GetToolchain().EquipTool("MultiplayerTool");
    left_ = rig_->GetToolchain().EquipToolOtherHand("MultiplayerTool");
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // both tools without checking them again.
    ASSERT_TRUE(right_ && left_);
    logic_ = right_->GetComponent<MultiplayerToolLogic>();
    ASSERT_NE(logic_, nullptr);
    rig_->Frame(0.02f);
  }
  void TearDown() override {
    // These loaders are singletons that outlive the test, so their root paths are reset here and
    // do not carry over into the next one.
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  NQ::VR::IControllerPtr Hand() const { return right_->GetController(); }
  MultiplayerClient& Client() const { return *rig_->GetCore().GetMultiplayerClient(); }
  // Hands the menu handler the event a menu item would send, so the menu's actions can be tested
  // without clicking through a loaded GUI.
  void Act(Tool& tool, const std::string& action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    tool.GetMenuHandler()->OnEvent(event);
  }

  // Members are destroyed in reverse order, so the rig, declared first, goes after both tool
  // pointers have been dropped. `logic_` does not own its component and is valid as long as the
  // right tool is.
  std::unique_ptr<HeadsetRig> rig_;
  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  MultiplayerToolLogic* logic_ = nullptr;
};

TEST_F(MultiplayerToolTest, TheRadialMuteTurnsItsItemIntoUnmuteAndMarksBothMenus) {
  RadialMenuComponent* const radial = GetRadialMenuComponent(right_.get());
  ASSERT_NE(radial, nullptr);
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Party Mode");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Down), "Mute");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Left), "Previous Slide");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Next Slide");
  // Both marks are cleared first, so the pair of true values below can only come from the toggle.
  Client().SetAreMenusDirty({false, false});
  logic_->ToggleMute();
  EXPECT_TRUE(Client().GetIsMuted());
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Down), "Unmute");
  EXPECT_EQ(Client().GetAreMenusDirty(), std::make_pair(true, true));
  // Both menus refresh while muted and marked dirty. Nothing is asserted about the result; the
  // second toggle then has to bring the first label back.
  right_->GetMenuHandler()->Update(0.02f);
  left_->GetMenuHandler()->Update(0.02f);
  logic_->ToggleMute();
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Down), "Mute");
}

TEST_F(MultiplayerToolTest, TheTeacherAndTheEmotionGoToTheSharedStateUnderTheLocalUser) {
  testing_support::StartRecordingClient(Client());
  // The id shows up twice below: as the high byte of the narration field, 3 * 256 = 768, and as
  // the offset of this user's entry in the emotions.
  MultiplayerClientTestAccess::SetUserId(Client(), 3);
  const IState* const front = rig_->GetCore().GetMenuStateMachine()->GetFrontState();
  // The narration field holds the teacher in its high byte and the menu state in its low one, so
  // the state's id is cut to 8 bits. Without a front state the low byte is 0; an id of 5 would
  // give 768 + 5 = 773.
  const uint16_t menu = front != nullptr ? static_cast<uint8_t>(front->GetID()) : 0;
  Act(*right_, "set_teacher");
  const StateSync::WorldState& world = *rig_->GetCore().GetWorldState();
  EXPECT_EQ(world.GetField<uint16_t>(StateSync::GlobalStateRecord::NarrationMenuState), 768 + menu);
  EXPECT_EQ(dynamic_cast<MultiplayerToolMenuHandler*>(right_->GetMenuHandler())->TeacherId(), 3);
  Act(*right_, "reset_teacher");
  // Resetting clears the whole field, the menu state's byte as well as the teacher's.
  EXPECT_EQ(world.GetField<uint16_t>(StateSync::GlobalStateRecord::NarrationMenuState), 0);
  Client().SetAreMenusDirty({false, false});
  Act(*right_, "emotion", "sad");
  EXPECT_EQ(ConfigManager::GetIntVariable("avatarEmotion"), 2);
  EXPECT_EQ(world.GetField<uint8_t>(StateSync::GlobalStateRecord::UserEmotions + 3), 2);
  // The event went to the right hand's menu, so the other one is marked, which is the second flag
  // of the pair.
  EXPECT_EQ(Client().GetAreMenusDirty(), std::make_pair(false, true)) << "the left menu's to refresh";
  // An unknown name is not ignored: it replaces the stored 2 with 0.
  Act(*right_, "emotion", "bored");
  EXPECT_EQ(ConfigManager::GetIntVariable("avatarEmotion"), 0);
}

TEST_F(MultiplayerToolTest, ConfettiFollowsTheHeldTriggerAndStopsOnReleaseGripOrALostPress) {
  ConfettiManager& confetti = *rig_->GetCore().GetConfettiManager();
  // Press and release are called directly with no frame between them, so the check for a trigger
  // that is no longer held cannot end the shooting first.
  EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, PartyButton::Trigger));
  EXPECT_TRUE(logic_->IsShooting());
  EXPECT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, PartyButton::Trigger));
  EXPECT_FALSE(logic_->IsShooting());
  logic_->OnButtonPress(Hand(), nullptr, PartyButton::Trigger);
  // False passes the grip on to other components, yet the confetti still loses its source:
  // stopping and handling the press are separate things.
  EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, PartyButton::Grip)) << "the grip is left to the others";
  EXPECT_EQ(confetti.GetSource(), nullptr);
  // The direct call starts the shooting while the rig's trigger is up. The next frame compares the
  // two and stops, which covers a release that never arrived.
  logic_->OnButtonPress(Hand(), nullptr, PartyButton::Trigger);
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->IsShooting()) << "the trigger is not held: its press was lost";
  // This press comes through the rig, so the trigger really is held and the shooting outlasts
  // further frames until the release.
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->IsShooting());
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->IsShooting()) << "while it is held";
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->IsShooting());
}

TEST_F(MultiplayerToolTest, ACardSlideAsksOnceAndCancelKeepsTheNormalItemsUntilTheSlideChanges) {
  {
    // The inner block ends the handle's life before the library lists the folder. One byte is
    // enough, since the test needs the card to exist and not to be launched.
    NQ::FileHandle card =
        NQ::FileSystem::OpenFile("supplemental/deck/launch.vqc", NQ::IFile::FILE_WRITE, NQ::Location::ProgramData);
    ASSERT_TRUE(card.Valid());
    ASSERT_TRUE(card.Write("x", 1));
  }
  rig_->GetCore().GetSupplementalLibrary()->SetActiveFilesList("deck");
  // With exactly one file in the list, slide index 0 can only be the card.
  ASSERT_EQ(rig_->GetCore().GetSupplementalLibrary()->GetActiveFilesList().size(), 1u);
  rig_->GetCore().GetSupplementalFileManager()->SetSlideIndex(0);
  // The press counts as handled although no menu is built, because the question takes the menu's
  // place.
  EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, PartyButton::Touchpad));
  EXPECT_FALSE(logic_->IsMenuBuilt()) << "the card is to be asked about";
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->IsMenuBuilt()) << "the question waits for its answer";
  // Declining remembers the card's path, and the normal items are there after the next frame.
  // While that path matches the current slide, another touchpad press goes straight to the menu.
  logic_->AnswerLaunch(false);
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->IsMenuBuilt());
  EXPECT_EQ(logic_->GetDeclinedCard(), "supplemental/deck/launch.vqc");
  logic_->OnButtonPress(Hand(), nullptr, PartyButton::Touchpad);
  EXPECT_TRUE(logic_->IsMenuBuilt()) << "not asked again on the same slide";
  // Changing the slide forgets the declined card and drops the built menu, even in this deck of
  // one file, so the next press can ask again.
  logic_->NextSlide();
  EXPECT_TRUE(logic_->GetDeclinedCard().empty());
  EXPECT_FALSE(logic_->IsMenuBuilt()) << "a slide change asks again";
}

}  // namespace
