// Two engines in one room of the session server that the first one runs
// (127.0.0.1, inside the test's own network namespace): the menu panels
// one user shows appear on the other's narrator display, and a user who
// is not the room's presenter does not share which menu it has open.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using namespace std::chrono_literals;
using VD = VirtualDisplay;
using R = StateSync::GlobalStateRecord;

// The same code is given to the server as its access code and to both clients when they join, so
// the two sides must keep using this one constant.
constexpr const char* kRoomCode = "m3nu5s";

// Both engines live in one process and move forward frame by frame through Step. The first one's
// server hosts the room and both clients join it, the first engine's own included.
class MenuRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    // The access code is set before Run, and both come before the clients try to join with that
    // code.
    MultiplayerServer& server = *first_.GetLocalServer();
    server.SetAccessCode(kRoomCode);
    server.Run("Room");
    for (Core* core : {&first_, &second_}) multiplayer_test::JoinLocalRoom(*core, kRoomCode);
    // Joining takes several frames, so the condition itself runs them. If it is not met in 20
    // seconds, the fatal assertion keeps the test body from running, while TearDown still runs.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
          Step();
          return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_);
        },
        20s, "both users in the room"));
    for (Core* core : {&first_, &second_}) DemoModeMenuState::ResetStack(core->GetMenuStateMachine());
  }
  void TearDown() override {
    for (Core* core : {&first_, &second_}) multiplayer_test::LeaveLocalRoom(*core);
    first_.GetLocalServer()->Stop();
  }

  // One frame of both engines' menus and clients.
  void Step() {
    // Each engine's menus tick before its client updates, so what a tick changes is already in
    // place when the client of that frame runs.
    for (Core* core : {&first_, &second_}) {
      core->GetMenuStateMachine()->OnTick(0.011f);
      core->GetMultiplayerClient()->Update(0.011f);
    }
    // The sleep matches the 0.011 seconds passed as frame time, which keeps engine time and real
    // time roughly in step while the network works.
    std::this_thread::sleep_for(11ms);
  }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::WaitUntil(
        [&] {
          Step();
          return condition();
        },
        20s, what);
  }

  // Declared before the engines, so the folders are redirected before either Core is built and
  // until both are destroyed.
  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
};

TEST_F(MenuRoomTest, AUsersShownPanelsAppearOnTheOthersNarratorDisplay) {
  VirtualDisplay& shown = *first_.GetVirtualDisplay();
  // Hiding every view first makes the expected set independent of what is visible by default.
  for (int view = 0; view < VD::kViewCount; ++view) shown.SetViewVisible(view, false);
  for (int view : {VD::kMenuView, VD::kNavigationBar, VD::kRightToolMenu}) shown.SetViewVisible(view, true);
  first_.GetMenuStateMachine()->SetIsMenuOpen(true, false);
  const VirtualDisplay& mirror = *second_.GetNarratorVirtualDisplay();
  EXPECT_TRUE(StepUntil(
      [&] {
        return mirror.IsViewVisible(VD::kMenuView) && mirror.IsViewVisible(VD::kNavigationBar) &&
               mirror.IsViewVisible(VD::kRightToolMenu) && mirror.IsViewHidden(VD::kRightToolBar) &&
               mirror.IsViewHidden(VD::kLeftToolBar) && mirror.IsViewHidden(VD::kLeftToolMenu);
      },
      "views 0, 1 and 4 of the first user on the second's narrator display"));
  // The bits are not numbered like the views: views 0, 1 and 4 are shown, yet bits 0, 1 and 3 are
  // set (1 + 2 + 8 = 11).
  EXPECT_EQ(second_.GetWorldState()->GetField<uint32_t>(R::MenuPanelVisibility), 0b1011u);
}

TEST_F(MenuRoomTest, AUserWhoIsNotThePresenterKeepsItsMenuToItself) {
  MenuStateMachine& menus = *first_.GetMenuStateMachine();
  menus.OnMenuButton();
  ASSERT_TRUE(menus.IsMenuOpen());
  ASSERT_NE(menus.PushState(IState::kColorSwitchState), nullptr);
  // Seeing one shared value arrive proves that state does travel to the second user. Without it,
  // the zeros expected below would also pass over a dead connection.
  ASSERT_TRUE(StepUntil(
      [&] { return second_.GetWorldState()->GetField<uint32_t>(R::AreMenusOpen) != 0; },
      "the menus-open bit, which every user shares"));
  menus.PopState();
  // Fifty frames sleep at least 50 x 11 ms = 550 ms, time enough for a wrongly shared menu state
  // to show up.
  for (int frame = 0; frame < 50; ++frame) Step();
  EXPECT_EQ(second_.GetWorldState()->GetField<uint16_t>(R::NarrationMenuState), 0u);
  // The sender's own state is checked as well, because a value written there but not passed on
  // would still leave the second user at 0.
  EXPECT_EQ(first_.GetWorldState()->GetField<uint16_t>(R::NarrationMenuState), 0u);
}

}  // namespace
