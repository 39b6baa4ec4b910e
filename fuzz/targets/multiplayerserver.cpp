// Datagrams and TCP chunks from the clients of a session server: the input
// is split into packets (a two-byte length before each; the next byte
// chooses UDP or TCP and which of four senders it comes from, the high bit
// asks for a step after it) and fed to a server with an access code, as its
// thread would. Whatever arrives, the server must neither crash nor apply a
// record in another user's name.
#include <cstdint>
#include <cstring>

#include "fuzzinput.h"
#include "multiplayer/multiplayerservertestaccess.h"

namespace {

constexpr uint32_t kSenders[4] = {0x7F000001, 0x7F000001, 0x0A000002, 0x0A000003};
constexpr uint16_t kPorts[4] = {5001, 5002, 5003, 5004};

MultiplayerServer& Server() {
  static MultiplayerServer server;
  static const bool ready = [] {
    MultiplayerServerTestAccess::SetSink(server, [](const Network::Packet&) {});
    server.SetAccessCode("k3y9zq");
    return true;
  }();
  (void)ready;
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  MultiplayerServer& server = Server();
  size_t at = 0;
  while (at + 3 <= size) {
    uint16_t length = 0;
    std::memcpy(&length, data + at, sizeof length);
    const uint8_t how = data[at + 2];
    at += 3;
    length = static_cast<uint16_t>(std::min<size_t>(length, size - at));
    Network::Packet packet(data + at, length);
    const int sender = (how >> 1) & 3;
    packet.SetEndpoint(kPorts[sender], kSenders[sender]);
    at += length;
    if ((how & 1) != 0) {
      MultiplayerServerTestAccess::ProcessTCPPacket(server, packet, 1 + ((how >> 3) & 3));
    } else {
      MultiplayerServerTestAccess::ProcessUDPPacket(server, packet);
    }
    if ((how & 0x80) != 0) MultiplayerServerTestAccess::Step(server);
  }
  return 0;
}
