// The multiplayer client, the session server and the room directory as the
// hosts reach them through Core: joining rooms found on the local network or
// in the directory, the session's state, recording, the state-item setters,
// running a room and scheduling private rooms. The wire records are plain values with one getter
// and setter per field.
%{
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/serversecretaryrelay.h"
%}

%include <std_pair.i>

// The declarations the hosts see; the engine's headers hold the rest
// (constants and readers of the wire format that hosts never call).
%include "multiplayer/serverinfo.h"

namespace MultiplayerWire {
struct TCPPacketHeader {
  uint64_t dataSize;
};
}  // namespace MultiplayerWire

struct UDPPacketHeader {
  uint32_t sequence;
  uint32_t ack;
  uint32_t ackBitfield;
  uint8_t type;
  uint8_t retries;
  uint64_t time;
  uint32_t clientSlots;
  uint16_t groupID;
  uint16_t groupSize;
};

%template(ServerInfoList) std::vector<MultiplayerWire::ServerInfo>;
%template(MenusDirtyPair) std::pair<bool, bool>;

// Test and diagnostics seams: fixed endpoints and an injected clock.
%ignore MultiplayerClient::Endpoints;
%ignore MultiplayerClient::SetEndpoints;
%ignore MultiplayerClient::SetWallClock;
%ignore MultiplayerClient::GetOutgoingSequence;
%ignore MultiplayerClient::HasRoomSeen;
%ignore MultiplayerClient::WallClock;
%ignore MultiplayerClient::SettingSource;
%ignore MultiplayerClient::SetSettingSource;
%ignore MultiplayerClient::MultiplayerClient(const MultiplayerClient&);
%ignore MultiplayerClient::operator=;
// Its base, the look's sending interface, is the engine's own: hosts see
// the client's members only.
%warnfilter(402) MultiplayerClient;

%include "multiplayer/multiplayerclient.h"

// The server's test and diagnostics seams stay native.
%ignore MultiplayerServer::Endpoints;
%ignore MultiplayerServer::SetEndpoints;
%ignore MultiplayerServer::Clock;
%ignore MultiplayerServer::SetClock;
%ignore MultiplayerServer::Sink;
%ignore MultiplayerServer::StepStats;
%ignore MultiplayerServer::GetStepStats;
%ignore MultiplayerServer::SetRelayUnchangedVoice;
%include "multiplayer/multiplayerserver.h"
%template(ClientInfoList) std::vector<MultiplayerServerClientInfo>;

%include "multiplayer/serversecretaryrelay.h"
%template(PrivateRoomInfoList) std::vector<PrivateRoomInfo>;

// The users' avatars: the front end downloads and deletes the local one.
%{
#include "avatarmanager/avatarmanager.h"
%}
%ignore AvatarManager::EmotionTargets;
%ignore AvatarManager::TargetsFor;
%ignore AvatarManager::ValidateModel;
%ignore AvatarManager::Draw;
%include "avatarmanager/avatarmanager.h"
