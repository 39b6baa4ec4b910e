#pragma once
// Two engines in one room of the session server that the first one runs
// (127.0.0.1, inside the test's own network namespace), each with the root
// state on its menu stack, for the menus' room tests. Enter joins both and
// waits until both are in; Leave disconnects them and stops the server.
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
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace menuroom_test {

class MenuRoom {
 public:
  static constexpr const char* kRoomCode = "m3nu5s";

  testing::AssertionResult Enter() {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first.GetLocalServer();
    server.SetAccessCode(kRoomCode);
    server.Run("Room");
    for (Core* core : {&first, &second}) multiplayer_test::JoinLocalRoom(*core, kRoomCode);
    testing::AssertionResult entered = StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(first) && multiplayer_test::IsInLocalRoom(second); },
        "both users in the room");
    for (Core* core : {&first, &second}) DemoModeMenuState::ResetStack(core->GetMenuStateMachine());
    return entered;
  }
  void Leave() {
    for (Core* core : {&first, &second}) multiplayer_test::LeaveLocalRoom(*core);
    first.GetLocalServer()->Stop();
  }

  // One frame of both engines' menus and clients.
  void Step() {
    for (Core* core : {&first, &second}) {
      core->GetMenuStateMachine()->OnTick(0.011f);
      core->GetMultiplayerClient()->Update(0.011f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(11));
  }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::WaitUntil(
        [&] {
          Step();
          return condition();
        },
        std::chrono::seconds(20), what);
  }

 private:
  testing_support::RedirectedUserFolders m_folders;

 public:
  Core first{glm::ivec2(96, 96), true, false};
  Core second{glm::ivec2(96, 96), true, false};
};

}  // namespace menuroom_test
