// Two engines in one room of the session server that the first one runs
// (127.0.0.1): the settings menu's Rendering tab of the first user shows
// the room's shared skybox, room and brightness, and its room switch
// reaches the other user.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/configmenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace {

using namespace std::chrono_literals;
using RoomShared = StateSync::GlobalStateRecord;

// The server takes this code as its access code and both engines join with it, so the three uses
// must stay the same for the engines to meet in one room.
constexpr const char* kSettingsRoomCode = "s3tt1n";

class ConfigMenuRoomGLTest : public testing::Test {
 protected:
  // The server gets its access code before it runs, and both engines ask to join before the wait,
  // which then steps them together until each one reports the room. The menu is pushed after that,
  // so its tab is first filled by an engine that is already in the room.
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    ASSERT_NE(archive_, nullptr);
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first_->GetLocalServer();
    server.SetAccessCode(kSettingsRoomCode);
    server.Run("Room");
    for (Core* core : {first_.get(), second_.get()}) multiplayer_test::JoinLocalRoom(*core, kSettingsRoomCode);
    ASSERT_TRUE(StepUntil([&] { return multiplayer_test::IsInLocalRoom(*first_) && multiplayer_test::IsInLocalRoom(*second_); },
                          "both users in the room"));
    menu_ = first_->GetMenuStateMachine()->PushState<ConfigMenuState>();
    Act("button_octreeTab");
  }
  // The menus go first, while their engine is still in the room, then both clients leave and then
  // the server they used stops. Tasks are awaited while the engines still exist, and the loader's
  // root path is cleared because the loader belongs to the process, not to this fixture.
  void TearDown() override {
    for (Core* core : {first_.get(), second_.get()}) {
      core->GetMenuStateMachine()->Reset();
      multiplayer_test::LeaveLocalRoom(*core);
    }
    first_->GetLocalServer()->Stop();
    TaskManager::GetInstance().WaitForAll();
    GUILoader::GetInstance().SetRootPath("");
  }

  // Both engines advance by the 11 ms that the thread then really sleeps, so their clocks keep
  // pace with the server and the sockets, which run in real time. Stepping one engine alone would
  // leave the other's messages unsent or unread.
  void StepEngines() {
    for (Core* core : {first_.get(), second_.get()}) {
      core->GetMenuStateMachine()->OnTick(0.011f);
      core->GetMultiplayerClient()->Update(0.011f);
    }
    std::this_thread::sleep_for(11ms);
  }
  // The condition is tested after a step, so a state that is already true still costs one step.
  // After 20 seconds the wait fails and names what was missing.
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::WaitUntil(
        [&] {
          StepEngines();
          return condition();
        },
        20s, what);
  }
  // The action goes through the first engine's event manager under the menu category, as a click
  // would, and so reaches the menu by its subscription rather than by a direct call.
  void Act(const std::string& action, bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.state = state;
    first_->GetEventManager()->Publish(event, MenuStateMachine::kMenuEventMask);
  }
  std::string Text(const std::string& name) {
    return dynamic_cast<Label*>(menu_->GetGUIRoot()->FindChild(name))->GetText();
  }
  bool Checked(const std::string& name) {
    return dynamic_cast<CheckBox*>(menu_->GetGUIRoot()->FindChild(name))->IsChecked();
  }
  StateSync::WorldState& FirstWorld() { return *first_->GetWorldState(); }
  StateSync::WorldState& SecondWorld() { return *second_->GetWorldState(); }

  // Members are built in this order and destroyed in reverse: the redirected folders, the GL
  // context and the mounted archive are there before the engines start and outlive them.
  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  std::unique_ptr<testing_support::ScopedMount> archive_ = [] {
    auto mount = testing_support::MountTestDataArchive();
    testing_support::UseArchiveResourceFolders();
    return mount;
  }();
  std::unique_ptr<Core> first_ = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
  std::unique_ptr<Core> second_ = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
  ConfigMenuState* menu_ = nullptr;
};

TEST_F(ConfigMenuRoomGLTest, TheRenderingTabShowsTheRoomsSharedSkyboxRoomAndBrightness) {
  // The local setting differs from the room's value on purpose, so the checks below can tell which
  // of the two the tab shows.
  ConfigManager::SetIntVariable("skyboxID", 0);
  // 11 is skybox 3 with the flag 8 added: the tab then shows the name of skybox 3 and the keep box
  // checked.
  second_->GetMultiplayerClient()->UpdateSkyboxID(11);
  bool off = false;
  float brightness = 0.3f;
  second_->GetMultiplayerClient()->UpdateAutoBrightness(off);
  second_->GetMultiplayerClient()->UpdateRoomBrightnessValue(brightness);
  ASSERT_TRUE(StepUntil([&] { return FirstWorld().GetField<int32_t>(RoomShared::SkyboxID) == 11; },
                        "the other user's skybox in the first user's world state"));
  ASSERT_TRUE(StepUntil([&] { return FirstWorld().GetField<float>(RoomShared::RoomBrightness) == 0.3f; },
                        "the other user's room brightness"));
  // SetUp chose this tab before the values arrived, so it is chosen once more now that the first
  // engine holds them.
  Act("button_octreeTab");
  EXPECT_EQ(Text("label_skybox_name"), "Airport");
  EXPECT_TRUE(Checked("check_keepTVandFloor"));
  EXPECT_EQ(Text("roomBrightnessValue"), "30%");
  EXPECT_FALSE(Checked("check_manual_brightness"));
  EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), 0) << "the local setting is not the room's";

  // Stepping goes on from the room's skybox and keeps its flag.
  Act("skybox_next");
  // The step counts from the room's skybox 3 and gives 4. Counting from the local setting 0 would
  // have given 1.
  EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), 4);
  EXPECT_TRUE(StepUntil([&] { return SecondWorld().GetField<int32_t>(RoomShared::SkyboxID) == (4 ^ 8); },
                        "the next skybox with the flag at the other user"));
}

TEST_F(ConfigMenuRoomGLTest, TheGeneralTabFollowsTheRoomsSurfaceCutDistance) {
  Act("button_generalTab");
  // No tab is chosen after this update: the label and the slider have to change through the
  // engines' steps alone.
  second_->GetMultiplayerClient()->UpdateMeshCutDistance(2.5f);
  EXPECT_TRUE(StepUntil([&] { return Text("surfaceCutOffset_label") == "2.5"; }, "the shared cut distance shown"));
  EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(menu_->GetGUIRoot()->FindChild("CutSurfaceOffsetSlider"))->GetValue(), 2.5f);
  NQ::BasicEvents::GUIAction release;
  release.action = "surfaceCutOffset";
  release.value = 1.5f;
  release.inProgress = false;
  first_->GetEventManager()->Publish(release, MenuStateMachine::kMenuEventMask);
  // The release is stored in the local settings at once, before a step is made, while the peer
  // gets it through the room and has to be waited for.
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("surfaceCutOffset"), 1.5f);
  EXPECT_TRUE(StepUntil([&] { return SecondWorld().GetField<float>(RoomShared::MeshCutDistance) == 1.5f; },
                        "the new cut distance at the other user"));
}

TEST_F(ConfigMenuRoomGLTest, TheRoomSwitchReachesTheOtherUser) {
  Act("showRoom", false);
  // Waiting for 0 before the room is switched on again makes the second wait prove a new message,
  // not a 1 left from before.
  EXPECT_TRUE(StepUntil([&] { return SecondWorld().GetField<uint8_t>(RoomShared::IsRoomOn) == 0; }, "the room off"));
  Act("showRoom", true);
  EXPECT_TRUE(StepUntil([&] { return SecondWorld().GetField<uint8_t>(RoomShared::IsRoomOn) == 1; }, "the room on"));
}

}  // namespace
