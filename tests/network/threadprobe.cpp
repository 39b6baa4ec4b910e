// The TCP packet manager's workers under ThreadSanitizer: the owner moves
// between servers and stops while the send worker reconnects after the
// servers drop it, and a UDP pair exchanges datagrams. Built apart from the
// engine (run_thread_probe.sh) because the test build uses AddressSanitizer,
// which cannot be combined with ThreadSanitizer; the log functions are
// stubs so that only the transport is compiled.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "network/tcppacketmanager.h"
#include "network/udppacketmanager.h"

void Log(int, const char*, ...) {}
void PrintFunc(const char*, ...) {}

namespace {

using namespace std::chrono_literals;
constexpr uint32_t kLoopback = 0x7F000001;

Network::Packet To(size_t size, uint16_t port) {
  const std::vector<uint8_t> bytes(size, 3);
  Network::Packet packet(bytes.data(), bytes.size());
  packet.SetEndpoint(port, kLoopback);
  return packet;
}

std::unique_ptr<Network::TCPPacketManager> Listening(uint16_t port) {
  auto server = std::make_unique<Network::TCPPacketManager>(port, 0);
  server->Init();
  server->Listen();
  return server;
}

}  // namespace

int main() {
  std::unique_ptr<Network::TCPPacketManager> servers[2] = {Listening(27034), Listening(27035)};
  for (int round = 0; round < 20; ++round) {
    auto client = std::make_unique<Network::TCPPacketManager>(27017, 27027);
    client->Init();
    client->Connect(kLoopback, 27034);
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
      while (pushing) {
        client->PushPacket(To(2000, 27034));
        client->PopPacket();
        std::this_thread::sleep_for(1ms);
      }
    });
    for (int hop = 0; hop < 4; ++hop) {
      servers[hop % 2].reset();
      servers[hop % 2] = Listening(hop % 2 ? 27035 : 27034);
      client->Connect(kLoopback, hop % 2 ? 27034 : 27035);
      std::this_thread::sleep_for(5ms);
    }
    if (round % 2) client->Stop();
    pushing = false;
    pusher.join();
    client.reset();
  }
  Network::UDPPacketManager receiver(4000);
  Network::UDPPacketManager sender(0);
  receiver.Start();
  sender.Start();
  for (int i = 0; i < 200; ++i) {
    sender.PushPacket(To(100, 4000));
    receiver.PopPacket();
  }
  std::this_thread::sleep_for(100ms);
  std::puts("thread probe done");
  return 0;
}
