/*
 * Puts the clients of one or more engines into a room of a session server on this machine and
 * steps them together. Opening starts the server before the clients connect; closing goes the
 * other way round. A join completes only over later steps, so callers step until IsInLocalRoom
 * holds.
 */
#include "multiplayer/localroom.h"

#include <chrono>
#include <string>
#include <thread>

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "multiplayer/multiplayerwire.h"
#include "statesync/worldstate.h"
#include "support/waituntil.h"

namespace multiplayer_test {

void JoinLocalRoom(Core& core, const char* code) {
  MultiplayerClient& client = *core.GetMultiplayerClient();
  // The settings come from here and not from the user's own: numbers are 0 and the avatar is named
  // "u".
  client.SetSettingSource({[](const char*) { return 0; },
                           [](const char* name) { return std::string(name) == "avatarName" ? "u" : ""; }});
  client.SetEndpoints(MultiplayerClient::Endpoints());
  // However slowly a busy machine steps, nobody gives up on the server.
  client.SetWallClock([] { return int64_t{0}; });
  client.Init();
  ServerInfo server;
  server.address = kServerAddress;
  // Says only that a code is needed, so the client cannot compare it itself and the server decides
  // about the code.
  server.accessCode = MultiplayerWire::kAccessCodeRequired;
  client.Connect(server, code);
}

bool IsInLocalRoom(const Core& core) {
  const MultiplayerClient& client = *core.GetMultiplayerClient();
  // Connected holds as soon as Connect has accepted the room; a user id above 0 comes only with
  // the server's answer.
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
  // Cleared after the frame and not before it, so the callback still sees which states the
  // clients' updates marked as remote.
  for (Core* core : cores) core->GetWorldState()->SetIsRemoteState(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(11));
}

void StepRoomClients(std::initializer_list<Core*> cores) { StepLocalRoom(std::vector<Core*>(cores), [] {}); }

testing::AssertionResult StepRoomUntil(const std::function<void()>& step, const std::function<bool()>& condition,
                                       const std::string& what) {
  return testing_support::WaitUntil(
      [&] {
        // The step comes before the check, so at least one frame runs even if the condition
        // already holds.
        step();
        return condition();
      },
      std::chrono::seconds(20), what);
}

testing::AssertionResult StepLocalRoomUntil(const std::vector<Core*>& cores, const std::function<void()>& frame,
                                            const std::function<bool()>& condition, const std::string& what) {
  return StepRoomUntil([&] { StepLocalRoom(cores, frame); }, condition, what);
}

void OpenLocalRoom(Core& host, Core& guest, const char* code) {
  UseTestAvatar();
  MultiplayerServer& server = *host.GetLocalServer();
  // Set before the server runs, so that the room has its code from the start.
  server.SetAccessCode(code);
  server.Run("Room");
  for (Core* core : {&host, &guest}) JoinLocalRoom(*core, code);
}

void CloseLocalRoom(Core& host, Core& guest) {
  for (Core* core : {&host, &guest}) LeaveLocalRoom(*core);
  host.GetLocalServer()->Stop();
}

}  // namespace multiplayer_test
