// A radial menu shared in a room: a headset engine and a desktop engine in a
// room of the session server the headset's engine runs (127.0.0.1, inside
// the test's own network namespace). Opening the menu and picking an item
// on the headset reach the other engine's world state: first the open flag
// of the user's slot, then the item it points at.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "configsettings/configmanager.h"
#include "core.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/headsetrig.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using namespace std::chrono_literals;
using testing_support::HeadsetRig;
using RadialRoomRecord = StateSync::GlobalStateRecord;

// The server and both clients must use the same code, or the users would not end up in one room.
constexpr const char* kRadialRoomCode = "r4d1al";

class RadialMenuRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
    // The headset's engine hosts the session and also joins it as a client, like the desktop
    // engine.
    MultiplayerServer& server = *Headset().GetLocalServer();
    // The access code is set before the server runs, so it is in place when the first client asks
    // to join.
    server.SetAccessCode(kRadialRoomCode);
    server.Run("Room");
    for (Core* core : {&Headset(), &desktop_}) multiplayer_test::JoinLocalRoom(*core, kRadialRoomCode);
    // Joining takes a number of frames on both sides. The tests need both users in the room, since
    // the headset's slot comes from its user id.
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(Headset()) && multiplayer_test::IsInLocalRoom(desktop_); },
        "both users in the room"));
    tool_ = rig_->ActiveTool(true);
    ASSERT_TRUE(tool_);
    menu_ = tool_->AddComponent<RadialMenuComponent>();
    // The empty callback makes Right an active item; without one the menu would refuse to open.
    menu_->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [] {});
  }
  void TearDown() override {
    // The fixture's hold on the tool goes first, then both clients leave while the server still
    // runs, and the rig goes last because it owns the engine that hosts the server.
    tool_.reset();
    for (Core* core : {&Headset(), &desktop_}) multiplayer_test::LeaveLocalRoom(*core);
    Headset().GetLocalServer()->Stop();
    rig_.reset();
  }

  Core& Headset() { return rig_->GetCore(); }
  int32_t HeadsetSlot() { return Headset().GetMultiplayerClient()->GetUserId(); }
  bool OpenOnDesktop() {
    // One bit per user, at the user's slot: for slot 1 the mask is tested against 2. The slot is
    // the headset's, although the state read is the desktop's.
    const auto mask = desktop_.GetWorldState()->GetField<uint32_t>(RadialRoomRecord::AreRightRadialMenusOpen);
    return (mask & (1u << HeadsetSlot())) != 0;
  }
  int SelectionOnDesktop() {
    // The selections lie in consecutive fields, one per slot, so the slot is added to the first
    // field's index.
    return desktop_.GetWorldState()->GetField<uint8_t>(RadialRoomRecord::RightRadialMenuSelection +
                                                       static_cast<size_t>(HeadsetSlot()));
  }

  // One frame of both engines: the headset's toolchain and client, the
  // desktop's client.
  void Step() {
    rig_->Frame(0.011f);
    for (Core* core : {&Headset(), &desktop_}) core->GetMultiplayerClient()->Update(0.011f);
    for (Core* core : {&Headset(), &desktop_}) core->GetWorldState()->SetIsRemoteState(false);
    // The simulated 0.011 s also passes in real time, which gives the packets between the engines
    // time to arrive.
    std::this_thread::sleep_for(11ms);
  }
  // The condition is checked after a step, so both engines keep running during the wait; it gives
  // up after 20 s.
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::WaitUntil(
        [&] {
          Step();
          return condition();
        },
        20s, what);
  }

  // Declared before `desktop_`, so the redirection is in force when that engine is built and lasts
  // until it is destroyed.
  testing_support::RedirectedUserFolders folders_;
  std::unique_ptr<HeadsetRig> rig_;
  Core desktop_{glm::ivec2(96, 96), true, false};
  std::shared_ptr<Tool> tool_;
  RadialMenuComponent* menu_ = nullptr;
};

TEST_F(RadialMenuRoomTest, TheOtherEngineSeesTheMenuOpenThenTheItemPointedAt) {
  ASSERT_FALSE(OpenOnDesktop());
  // The thumb has not been moved yet, so what must arrive first is the open flag and not an item.
  menu_->OnButtonPress(rig_->GetToolchain().GetRightController(), nullptr, NQ::VR::IController::Touchpad);
  ASSERT_TRUE(Headset().GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kRightRadial));
  ASSERT_TRUE(StepUntil([&] { return OpenOnDesktop(); }, "the menu open on the other engine"));
  // The stick keeps this position during the following steps, so the headset goes on pointing at
  // Right until the other engine shows it.
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  ASSERT_TRUE(StepUntil([&] { return SelectionOnDesktop() == RadialDirection::Right; }, "the item pointed at"));
  // Pointing at an item must not clear the open flag.
  EXPECT_TRUE(OpenOnDesktop());
}

}  // namespace
