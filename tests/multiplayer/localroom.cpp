#include "multiplayer/localroom.h"

#include <chrono>
#include <string>
#include <thread>

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayertestpackets.h"
#include "multiplayer/multiplayerwire.h"
#include "statesync/worldstate.h"
#include "support/waituntil.h"

namespace multiplayer_test {

void JoinLocalRoom(Core& core, const char* code) {
  MultiplayerClient& client = *core.GetMultiplayerClient();
  client.SetSettingSource({[](const char*) { return 0; },
                           [](const char* name) { return std::string(name) == "avatarName" ? "u" : ""; }});
  client.SetEndpoints(MultiplayerClient::Endpoints());
  // However slowly a busy machine steps, nobody gives up on the server.
  client.SetWallClock([] { return int64_t{0}; });
  client.Init();
  ServerInfo server;
  server.address = kServerAddress;
  server.accessCode = MultiplayerWire::kAccessCodeRequired;
  client.Connect(server, code);
}

bool IsInLocalRoom(const Core& core) {
  const MultiplayerClient& client = *core.GetMultiplayerClient();
  return client.GetState() == MultiplayerClient::Connected && client.GetUserId() > 0;
}

void LeaveLocalRoom(Core& core) {
  core.GetMultiplayerClient()->Disconnect();
  core.GetMultiplayerClient()->Deinit();
}

void StepLocalRoom(const std::vector<Core*>& cores, const std::function<void()>& frame) {
  constexpr float kLocalRoomFrameSeconds = 0.011f;
  for (Core* core : cores) core->GetMultiplayerClient()->Update(kLocalRoomFrameSeconds);
  frame();
void StepRoomClients(std::initializer_list<Core*> cores) {
  for (Core* core : cores) core->GetMultiplayerClient()->Update(0.011f);
  for (Core* core : cores) core->GetWorldState()->SetIsRemoteState(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(11));
}

testing::AssertionResult StepLocalRoomUntil(const std::vector<Core*>& cores, const std::function<void()>& frame,
                                            const std::function<bool()>& condition, const std::string& what) {
  return testing_support::WaitUntil(
      [&] {
        StepLocalRoom(cores, frame);
testing::AssertionResult StepRoomUntil(const std::function<void()>& step, const std::function<bool()>& condition,
                                       const std::string& what) {
  return testing_support::WaitUntil(
      [&] {
        step();
        return condition();
      },
      std::chrono::seconds(20), what);
}

}  // namespace multiplayer_test
