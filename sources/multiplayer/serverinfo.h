#pragma once
// ServerInfo: the description of one session server, as a discovery reply
// ('f') fills it (address from the datagram's source, name, access code,
// processor hash) or as the room directory lists it (region, user count).
// A plain value exposed to the hosts; any thread.
#include <cstdint>
#include <string>

namespace MultiplayerWire {

struct ServerInfo {
  // IPv4, first octet in the most significant byte.
  uint32_t address = 0;
  // What a user must give to enter; empty for none.
  std::string accessCode;
  std::string name;
  // Empty for a server on the local network.
  std::string region;
  // The hash of the server build's state items; peers compare it.
  std::string procHash;
  int32_t userCount = 0;
  // For the host's own use; the engine never measures it.
  double pingTime = 0.0;
};

}  // namespace MultiplayerWire
