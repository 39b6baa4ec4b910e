// The multiplayer client as the hosts reach it through Core: joining rooms
// found on the local network, the session's state, recording, and the
// state-item setters. The wire records are plain values with one getter
// and setter per field.
%{
#include "multiplayer/multiplayerclient.h"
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
%ignore MultiplayerClient::WallClock;
%ignore MultiplayerClient::SettingSource;
%ignore MultiplayerClient::SetSettingSource;
%ignore MultiplayerClient::MultiplayerClient(const MultiplayerClient&);
%ignore MultiplayerClient::operator=;

%include "multiplayer/multiplayerclient.h"
