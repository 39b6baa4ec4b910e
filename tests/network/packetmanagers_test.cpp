// The packet managers on real sockets. These tests bind fixed ports and
// broadcast, so they run in a network namespace of their own (see
// CMakeLists.txt): only the loopback interface, nothing else listening.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "network/senderset.h"
#include "network/tcppacketmanager.h"
#include "network/udppacketmanager.h"
#include "support/logcapture.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;
using Network::Packet;
using testing_support::WaitUntil;

constexpr uint32_t kLoopback = 0x7F000001;

Packet To(const std::vector<uint8_t>& bytes, uint16_t port, uint32_t address = kLoopback) {
  Packet packet(bytes.data(), bytes.size());
  packet.SetEndpoint(port, address);
  return packet;
}

// Everything popped within `timeout`, until `count` bytes arrived.
std::vector<uint8_t> Collect(Network::PacketManager& manager, size_t count,
                             std::chrono::milliseconds timeout = 3000ms) {
  std::vector<uint8_t> bytes;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
    const Packet packet = manager.PopPacket();
    if (!packet.GetData()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    bytes.insert(bytes.end(), packet.GetData(), packet.GetData() + packet.GetSize());
  }
  return bytes;
}

TEST(UDPPacketManagerTest, AnUnboundManagerHearsRepliesOnlyAfterItsFirstSend) {
  Network::UDPPacketManager server(4000);
  Network::UDPPacketManager client(0);
  server.Start();
  client.Start();
  const Packet empty = client.PopPacket();
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(client.GetReceivedCount(), 0u);
  EXPECT_EQ(client.GetPort(), 0);

  client.PushPacket(To({1, 2, 3}, 4000));
  Packet received;
  ASSERT_TRUE(WaitUntil([&] { return (received = server.PopPacket()).GetData() != nullptr; }, 3000ms,
                        "the server receiving the datagram"));
  EXPECT_EQ(received.GetSize(), 3);
  EXPECT_EQ(received.GetAddress(), kLoopback);
  ASSERT_NE(received.GetPort(), 0);
  EXPECT_EQ(received.GetPort(), client.GetPort());
  server.PushPacket(To({9}, received.GetPort()));
  EXPECT_EQ(Collect(client, 1), std::vector<uint8_t>{9});
}

TEST(UDPPacketManagerTest, BroadcastIsOnForBroadcastPacketsOnly) {
  testing_support::LogCapture log;
  Network::UDPPacketManager server(80);
  Network::UDPPacketManager client(0);
  server.Start();
  client.Start();
  Packet broadcast = To({'e'}, 80, 0xFFFFFFFF);
  broadcast.SetBroadcast();
  client.PushPacket(broadcast);
  EXPECT_EQ(Collect(server, 1), std::vector<uint8_t>{'e'});
  // The same destination without the flag: the system refuses it.
  client.PushPacket(To({'x'}, 80, 0xFFFFFFFF));
  EXPECT_TRUE(WaitUntil([&] { return log.Contains("sendto"); }, 3000ms, "the refused send"));
  EXPECT_TRUE(Collect(server, 1, 300ms).empty());
}

// The receive queue is full at its bound in packets or in bytes, whichever
// comes first: a peer's large datagrams cannot hold more memory than the
// bound in bytes, however many packets the queue may hold.
TEST(UDPPacketManagerTest, AFullReceiveQueueDropsAndCounts) {
  struct Case {
    size_t packets;
    size_t bytes;
    size_t datagramBytes;
    uint32_t kept;
  } const cases[] = {
      {8, Network::PacketManager::kDefaultQueueBytes, 1, 8},
      {1000, 64 * 1024, 16 * 1024, 4},
  };
  for (const Case& bound : cases) {
    SCOPED_TRACE(bound.datagramBytes);
    Network::UDPPacketManager server(4001, bound.packets, bound.bytes);
    Network::UDPPacketManager client(0);
    server.Start();
    client.Start();
    for (int i = 0; i < 20; ++i) {
      client.PushPacket(To(std::vector<uint8_t>(bound.datagramBytes, static_cast<uint8_t>(i)), 4001));
    }
    EXPECT_TRUE(WaitUntil([&] { return server.GetDroppedCount() >= 20 - bound.kept; }, 3000ms, "the drops"));
    EXPECT_EQ(server.GetReceivedCount(), bound.kept);
    // Room again once the queue is read.
    while (server.PopPacket().GetData()) {
    }
    client.PushPacket(To(std::vector<uint8_t>(bound.datagramBytes, 1), 4001));
    EXPECT_TRUE(WaitUntil([&] { return server.GetReceivedCount() == 1; }, 3000ms, "a datagram after the reads"));
  }
}

// A peer can make the socket fail at will with datagrams longer than the
// receive buffer: each is counted, the log gets a line a second at most,
// and the datagram after them arrives.
TEST(UDPPacketManagerTest, OversizedDatagramsAreCountedAndLoggedAtMostOnceASecond) {
  testing_support::LogCapture log;
  Network::UDPPacketManager server(4002);
  server.Start();
  const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(4002);
  const std::vector<uint8_t> oversized(Network::UDPPacketManager::kReceiveBufferBytes + 1000, 1);
  const auto send = [&](const std::vector<uint8_t>& bytes) {
    ::sendto(peer, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  for (int i = 0; i < 50; ++i) send(oversized);
  send({5});
  EXPECT_EQ(Collect(server, 1), std::vector<uint8_t>{5});
  ::close(peer);
  int lines = 0;
  for (const std::string& call : log.Calls()) lines += call.find("recvmmsg") != std::string::npos;
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, 2) << log.Text();
}

// One stranger floods a manager that knows its members: the member's
// datagrams all reach the members' queue, the flooder keeps only its share
// of the strangers' queue, and another stranger still gets its place.
TEST(UDPPacketManagerTest, AStrangersFloodTakesOnlyItsShareAndNoMembersPlace) {
  const auto bound = [](uint32_t address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return std::make_pair(fd, ntohs(local.sin_port));
  };
  const auto [member, memberPort] = bound(kLoopback);
  const int flooder = bound(0x7F000009).first;
  const int seeker = bound(0x7F000007).first;
  auto members = std::make_shared<Network::SenderSet>();
  members->Add(Network::SenderSet::Key(kLoopback, memberPort));
  // A queue smaller than the flood: the flood alone would fill it.
  Network::UDPPacketManager server(4003, members, 2 * Network::UDPPacketManager::kStrangerShare);
  server.Start();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(4003);
  const auto send = [&](int fd, uint8_t byte) {
    ::sendto(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  const size_t share = Network::UDPPacketManager::kStrangerShare;
  for (int i = 0; i < 3000; ++i) send(flooder, 1);
  ASSERT_TRUE(WaitUntil([&] { return server.GetStrangerCount() == share; }, 3000ms, "the flooder's share full"));
  for (int i = 0; i < 10; ++i) send(member, 2);
  send(seeker, 3);
  ASSERT_TRUE(WaitUntil([&] { return server.GetStrangerCount() == share + 1; }, 3000ms, "the seeker queued"));
  EXPECT_GT(server.GetDroppedCount(), 0u);
  EXPECT_EQ(Collect(server, 10), std::vector<uint8_t>(10, 2));
  std::vector<uint8_t> strangers;
  for (Packet packet = server.PopStrangerPacket(); packet.GetData(); packet = server.PopStrangerPacket()) {
    strangers.push_back(packet.GetData()[0]);
  }
  EXPECT_EQ(std::count(strangers.begin(), strangers.end(), 1), static_cast<long>(share));
  EXPECT_EQ(std::count(strangers.begin(), strangers.end(), 3), 1);
  for (int fd : {member, flooder, seeker}) ::close(fd);
}

class TCPTest : public testing::Test {
 protected:
  void SetUp() override {
    server_.Init();
    ASSERT_TRUE(server_.Listen());
  }
  Network::TCPPacketManager server_{27031, 0};
};

TEST_F(TCPTest, QueuedPacketsWaitForAClientAndArriveInOrder) {
  server_.PushPacket(To(std::vector<uint8_t>(10, 1), 0));
  server_.PushPacket(To(std::vector<uint8_t>(5, 2), 0));
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27031));
  std::vector<uint8_t> expected(10, 1);
  expected.insert(expected.end(), 5, 2);
  EXPECT_EQ(Collect(client, 15), expected);

  std::vector<uint8_t> large(3000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
  client.PushPacket(To(large, 27031));
  EXPECT_EQ(Collect(server_, 3000), large) << "one message, re-assembled from its chunks";
}

// A stream read names no sender of its own: each side's packets carry the
// peer its connection was made with.
TEST_F(TCPTest, ReceivedPacketsCarryTheConnectionsPeer) {
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27031));
  client.PushPacket(To({1, 2, 3}, 27031));
  Packet atServer;
  ASSERT_TRUE(WaitUntil([&] { return (atServer = server_.PopPacket()).GetData() != nullptr; }, 3000ms,
                        "the server reading the client's bytes"));
  EXPECT_EQ(atServer.GetAddress(), kLoopback);
  EXPECT_EQ(atServer.GetPort(), client.GetLocalPort());
  server_.PushPacket(To({4}, 0));
  Packet atClient;
  ASSERT_TRUE(WaitUntil([&] { return (atClient = client.PopPacket()).GetData() != nullptr; }, 3000ms,
                        "the client reading the server's bytes"));
  EXPECT_EQ(atClient.GetAddress(), kLoopback);
  EXPECT_EQ(atClient.GetPort(), 27031);
}

// The accept worker drains the whole queue each time it wakes: a flood of
// refused connections from another address does not hold back the one the
// filter keeps (one accept per 50 ms poll made 300 of them cost 15 s).
TEST(TCPAcceptTest, AFloodFromAnotherAddressDoesNotDelayTheKeptPeer) {
  Network::TCPPacketManager server(27032, 0);
  server.SetAcceptFilter([](uint32_t address, size_t) { return address == kLoopback; });
  server.Init();
  ASSERT_TRUE(server.Listen());
  std::vector<int> flood;
  for (int i = 0; i < 300; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kLoopback);
    to.sin_port = htons(27032);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << i;
    flood.push_back(fd);
  }
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27032));
  client.PushPacket(To({5}, 27032));
  EXPECT_EQ(Collect(server, 1, 2000ms), std::vector<uint8_t>{5});
  timeval timeout{3, 0};
  ::setsockopt(flood.back(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  uint8_t byte = 0;
  EXPECT_EQ(::recv(flood.back(), &byte, 1, 0), 0) << "every refused connection is closed at once";
  for (int fd : flood) ::close(fd);
}

TEST_F(TCPTest, AnIdleClientSendsOneKeepAliveASecondUnlessPaused) {
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27031));
  std::this_thread::sleep_for(2600ms);
  const std::vector<uint8_t> zeros = Collect(server_, 64, 200ms);
  EXPECT_GE(zeros.size(), 8u);
  EXPECT_LE(zeros.size(), 24u);
  EXPECT_EQ(zeros.size() % 8, 0u);
  EXPECT_EQ(zeros, std::vector<uint8_t>(zeros.size(), 0));
  client.SetKeepAlivePaused(true);
  Collect(server_, 64, 100ms);
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(Collect(server_, 64, 100ms).empty());
}

TEST(TCPConnectTest, ARefusedConnectIsReportedAndMakesNoKeepAlives) {
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  EXPECT_FALSE(client.Connect(kLoopback, 27040));
  EXPECT_TRUE(client.GetConnectFailed());
  EXPECT_EQ(client.GetRemotePort(), 0);
}

TEST(TCPConnectTest, ALocalPortInUseMovesToTheNextOfTheRange) {
  Network::TCPPacketManager server(27032, 0);
  server.Init();
  ASSERT_TRUE(server.Listen());
  // Someone else listens on the first port of the client's range.
  Network::TCPPacketManager squatter(27017, 0);
  squatter.Init();
  ASSERT_TRUE(squatter.Listen());
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27032));
  EXPECT_EQ(client.GetLocalPort(), 27018);
}

TEST(TCPConnectTest, AConnectToAnotherSlotEndsTheFirstConnection) {
  Network::TCPPacketManager first(27037, 0);
  Network::TCPPacketManager second(27038, 0);
  for (Network::TCPPacketManager* server : {&first, &second}) {
    server->Init();
    ASSERT_TRUE(server->Listen());
  }
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27037));
  client.PushPacket(To({'a'}, 27037));
  EXPECT_EQ(Collect(first, 1), std::vector<uint8_t>{'a'});
  ASSERT_TRUE(client.Connect(kLoopback, 27038));
  EXPECT_EQ(client.GetRemotePort(), 27038);
  client.PushPacket(To({'b'}, 27038));
  EXPECT_EQ(Collect(second, 1), std::vector<uint8_t>{'b'});
  EXPECT_TRUE(Collect(first, 1, 200ms).empty());
}

// The server goes away and comes back on the same port (a restart): the
// client connects again by itself, and what it was given meanwhile arrives
// whole and in order on the new connection, the packet whose send failed
// first.
TEST(TCPConnectTest, AClientFindsItsServerAgainAfterARestartAndLosesNothing) {
  auto server = std::make_unique<Network::TCPPacketManager>(27039, 0);
  server->Init();
  ASSERT_TRUE(server->Listen());
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27039));
  client.PushPacket(To({'a'}, 27039));
  EXPECT_EQ(Collect(*server, 1), std::vector<uint8_t>{'a'});
  server.reset();
  // The client finds the connection ended and tries to connect while
  // nothing listens.
  std::this_thread::sleep_for(1500ms);
  client.PushPacket(To(std::vector<uint8_t>(2000, 'b'), 27039));
  client.PushPacket(To({'c'}, 27039));
  std::this_thread::sleep_for(500ms);
  server = std::make_unique<Network::TCPPacketManager>(27039, 0);
  server->Init();
  ASSERT_TRUE(server->Listen());
  std::vector<uint8_t> expected(2000, 'b');
  expected.push_back('c');
  std::vector<uint8_t> received = Collect(*server, expected.size(), 5000ms);
  // A keep-alive (eight zeros) may follow in the same read.
  ASSERT_GE(received.size(), expected.size());
  received.resize(expected.size());
  EXPECT_EQ(received, expected);
  EXPECT_EQ(client.GetRemotePort(), 27039);
}

// The process runs out of descriptors while a peer waits to be accepted:
// the listening port stays open, and the peer is taken once descriptors
// are free again.
TEST(TCPAcceptTest, RunningOutOfDescriptorsLeavesThePortListening) {
  testing_support::LogCapture log;
  Network::TCPPacketManager server(27041, 0);
  server.Init();
  ASSERT_TRUE(server.Listen());
  const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(peer, 0);
  rlimit limits{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
  // No new descriptor: every number below the lowest free one is taken.
  const int lowestFree = ::dup(peer);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit tight = limits;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(27041);
  const int connected = ::connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to);
  std::this_thread::sleep_for(300ms);  // several accept polls fail
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);
  ASSERT_EQ(connected, 0);
  const uint8_t byte = 'x';
  ASSERT_EQ(::send(peer, &byte, 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(Collect(server, 1), std::vector<uint8_t>{'x'}) << log.Text();
  ::close(peer);
}

TEST(TCPConnectTest, StopIsFinalAndAConnectAfterItIsRefused) {
  Network::TCPPacketManager server(27033, 0);
  server.Init();
  ASSERT_TRUE(server.Listen());
  Network::TCPPacketManager client(27017, 27027);
  client.Init();
  ASSERT_TRUE(client.Connect(kLoopback, 27033));
  client.Stop();
  EXPECT_FALSE(client.Connect(kLoopback, 27033));
  EXPECT_EQ(client.GetRemoteAddress(), 0u);
}

// The owner's Stop and Connect race the send worker's reconnects: the
// server keeps dropping its clients while the owner moves between slots.
// Under the sanitizers any unguarded worker start, join or socket swap
// shows; a deadlock shows as the time-out.
TEST(TCPConnectTest, OwnerConnectsAndStopsRaceTheSendWorkersReconnects) {
  std::vector<std::unique_ptr<Network::TCPPacketManager>> servers;
  for (uint16_t port : {27034, 27035}) {
    servers.push_back(std::make_unique<Network::TCPPacketManager>(port, 0));
    servers.back()->Init();
    ASSERT_TRUE(servers.back()->Listen());
  }
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 15; ++round) {
    auto client = std::make_unique<Network::TCPPacketManager>(27017, 27027);
    client->Init();
    client->Connect(kLoopback, 27034);
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
      while (pushing) {
        client->PushPacket(To(std::vector<uint8_t>(2000, 3), 27034));
        std::this_thread::sleep_for(1ms);
      }
    });
    for (int hop = 0; hop < 4; ++hop) {
      // A server that goes away closes its connections: the client's next
      // sends fail and its send worker reconnects, while the owner moves
      // to the other server.
      auto& server = servers[hop % 2];
      const uint16_t port = hop % 2 ? 27035 : 27034;
      server.reset();
      server = std::make_unique<Network::TCPPacketManager>(port, 0);
      server->Init();
      ASSERT_TRUE(server->Listen());
      client->Connect(kLoopback, hop % 2 ? 27034 : 27035);
      std::this_thread::sleep_for(5ms);
    }
    if (round % 2) client->Stop();
    pushing = false;
    pusher.join();
    client.reset();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST(TCPConnectTest, DestroyingAManagerWhosePeerStoppedReadingReturnsPromptly) {
  // A raw listener that accepts and never reads.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  address.sin_port = htons(27036);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  auto client = std::make_unique<Network::TCPPacketManager>(27017, 27027);
  client->Init();
  ASSERT_TRUE(client->Connect(kLoopback, 27036));
  const std::vector<uint8_t> chunk(32768, 5);
  for (int i = 0; i < 400; ++i) client->PushPacket(To(chunk, 27036));
  std::this_thread::sleep_for(300ms);
  const auto start = std::chrono::steady_clock::now();
  client.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ::close(listener);
}

// Raw streams from the loopback address to a listening manager's port.
int StreamTestConnect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<uint8_t> StreamTestBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 2463534242u;
  for (uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  return bytes;
}

// Sends `bytes` whole on a thread of its own (the socket blocks while the
// receiver does not read).
std::thread StreamTestSendAll(int fd, const std::vector<uint8_t>& bytes) {
  return std::thread([fd, &bytes] {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return;
      at += static_cast<size_t>(sent);
    }
  });
}

// A stream is not a datagram: a full receive queue stops the reading, so
// the sender waits and nothing is lost (dropping a chunk broke the stream).
TEST(TCPStreamTest, AFullReceiveQueueMakesTheSenderWaitAndLosesNothing) {
  Network::TCPPacketManager server(27033, 0, 8);
  server.Init();
  ASSERT_TRUE(server.Listen());
  const int fd = StreamTestConnect(27033);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> sent = StreamTestBytes(1u << 20);
  std::thread sender = StreamTestSendAll(fd, sent);
  std::vector<uint8_t> received;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (received.size() < sent.size() && std::chrono::steady_clock::now() < end) {
    // A slow owner: a few chunks now and then.
    for (int i = 0; i < 8; ++i) {
      const Packet packet = server.PopPacket();
      if (!packet.GetData()) break;
      received.insert(received.end(), packet.GetData(), packet.GetData() + packet.GetSize());
    }
    std::this_thread::sleep_for(200us);
  }
  sender.join();
  EXPECT_EQ(server.GetDroppedCount(), 0u);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes, in order";
  ::close(fd);
}

// Each connection's chunks name it; a silent connection does not slow the
// reads of a busy one beside it (a pause after every empty read let a busy
// stream through at 1400 bytes per 10 ms), and the idle limit ends it.
TEST(TCPStreamTest, ConnectionsAreNumberedReadInTurnAndEndedWhenSilent) {
  Network::TCPPacketManager server(27034, 0);
  server.Init();
  ASSERT_TRUE(server.Listen());
  const int silent = StreamTestConnect(27034);
  const int busy = StreamTestConnect(27034);
  ASSERT_GE(silent, 0);
  ASSERT_GE(busy, 0);
  ASSERT_TRUE(WaitUntil([&] { return server.GetHeldConnections().numbers.size() == 2u; }, 3000ms,
                        "both connections accepted"));
  const std::vector<uint32_t> numbers = server.GetHeldConnections().numbers;
  const std::vector<uint8_t> sent = StreamTestBytes(4u << 20);
  const auto start = std::chrono::steady_clock::now();
  std::thread sender = StreamTestSendAll(busy, sent);
  std::vector<uint8_t> received;
  while (received.size() < sent.size() && std::chrono::steady_clock::now() - start < 30s) {
    const Packet packet = server.PopPacket();
    if (!packet.GetData()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    EXPECT_EQ(packet.GetConnection(), numbers[1]);
    received.insert(received.end(), packet.GetData(), packet.GetData() + packet.GetSize());
  }
  sender.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(received == sent);
  EXPECT_NE(numbers[0], numbers[1]);
  server.SetIdleLimit(300);
  // The busy one keeps speaking; the silent one is ended.
  const uint8_t byte = 1;
  const auto idleStart = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - idleStart < 1500ms) {
    ASSERT_EQ(::send(busy, &byte, 1, MSG_NOSIGNAL), 1);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(server.GetHeldConnections().numbers, std::vector<uint32_t>{numbers[1]});
  timeval timeout{3, 0};
  ::setsockopt(silent, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  uint8_t got = 0;
  EXPECT_EQ(::recv(silent, &got, 1, 0), 0) << "the silent connection ended";
  server.DropConnection(numbers[1]);
  EXPECT_TRUE(server.GetHeldConnections().numbers.empty());
  EXPECT_GT(server.GetHeldConnections().next, numbers[1]);
  ::close(silent);
  ::close(busy);
}

// A peer that takes a long transfer from us says nothing meanwhile; it is
// not silent, and the idle limit leaves it its connection.
TEST(TCPStreamTest, APeerTakingALongTransferKeepsItsConnection) {
  Network::TCPPacketManager server(27035, 0);
  server.SetIdleLimit(300);
  server.Init();
  ASSERT_TRUE(server.Listen());
  // A small window, so that the transfer waits on the reader rather than
  // in the system's buffers.
  const int reader = ::socket(AF_INET, SOCK_STREAM, 0);
  const int window = 65536;
  ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(27035);
  ASSERT_EQ(::connect(reader, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_TRUE(WaitUntil([&] { return server.GetHeldConnections().numbers.size() == 1u; }, 3000ms,
                        "the reader accepted"));
  const std::vector<uint8_t> chunk = StreamTestBytes(32768);
  for (int i = 0; i < 256; ++i) server.PushPacket(To(chunk, 0));
  std::vector<uint8_t> buffer(65536);
  size_t received = 0;
  const auto start = std::chrono::steady_clock::now();
  while (received < 256u * chunk.size() && std::chrono::steady_clock::now() - start < 20s) {
    const ssize_t got = ::recv(reader, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    received += static_cast<size_t>(got);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(received, 256u * chunk.size());
  EXPECT_GT(std::chrono::steady_clock::now() - start, 600ms) << "the transfer outlasted the idle limit";
  ::close(reader);
}

}  // namespace
