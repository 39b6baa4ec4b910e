#pragma once
// Puts a Core's multiplayer client into its recording state (3) without a
// room: records go to an in-memory file. The client writes the world state
// and counts as active, as while a narration is recorded.
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

namespace testing_support {

// A client that takes no port of the machine's when a recording starts it.
inline void UsePortlessClient(MultiplayerClient& client) {
  MultiplayerClient::Endpoints endpoints;
  endpoints.clientTCPFirstPort = 0;
  endpoints.clientTCPLastPort = 0;
  endpoints.serverTCPBasePort = 1;
  client.SetEndpoints(endpoints);
}

inline void StartRecordingClient(MultiplayerClient& client) {
  UsePortlessClient(client);
  client.Init();
  client.Record(NQ::FileHandle(new NQ::MemoryFileAppenable()));
}

}  // namespace testing_support
