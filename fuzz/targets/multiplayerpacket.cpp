// Datagrams and TCP chunks from a session server: the input is split into
// packets (a two-byte length before each; the first byte of each chooses
// UDP or TCP) and fed to a connected client, as Update would.
#include <cstdint>
#include <cstring>

#include "fuzzinput.h"
#include "multiplayer/multiplayerclienttestaccess.h"

namespace {

constexpr uint32_t kServer = 0x7F000001;

MultiplayerClient& Client() {
  static StateSync::WorldState world = [] {
    StateSync::WorldState state;
    state.ResetToDefaults();
    return state;
  }();
  static MultiplayerClient client = [] {
    MultiplayerClient made(&world);
    made.SetSettingSource({[](const char*) { return 0; }, [](const char*) { return std::string(); }});
    ServerInfo server;
    server.address = kServer;
    made.Connect(server, "");
    return made;
  }();
  return client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  MultiplayerClient& client = Client();
  MultiplayerClientTestAccess::SetDiscovering(client, (size & 1) != 0);
  size_t at = 0;
  while (at + 3 <= size) {
    uint16_t length = 0;
    std::memcpy(&length, data + at, sizeof length);
    const bool tcp = (data[at + 2] & 1) != 0;
    at += 3;
    length = static_cast<uint16_t>(std::min<size_t>(length, size - at));
    Network::Packet packet(data + at, length);
    packet.SetEndpoint(80, kServer);
    at += length;
    if (tcp) {
      MultiplayerClientTestAccess::ProcessTCPPacket(client, packet);
    } else {
      MultiplayerClientTestAccess::ProcessUDPPacket(client, packet);
    }
  }
  return 0;
}
