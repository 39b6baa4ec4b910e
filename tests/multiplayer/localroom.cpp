#include "multiplayer/localroom.h"

#include <string>

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "multiplayer/multiplayerwire.h"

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

void OpenLocalRoom(Core& host, Core& guest, const char* code) {
  UseTestAvatar();
  MultiplayerServer& server = *host.GetLocalServer();
  server.SetAccessCode(code);
  server.Run("Room");
  for (Core* core : {&host, &guest}) JoinLocalRoom(*core, code);
}

void CloseLocalRoom(Core& host, Core& guest) {
  for (Core* core : {&host, &guest}) LeaveLocalRoom(*core);
  host.GetLocalServer()->Stop();
}

}  // namespace multiplayer_test
