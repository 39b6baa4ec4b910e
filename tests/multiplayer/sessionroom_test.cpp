// A real session server and real clients in one process, over loopback
// sockets in a network namespace of their own (run by run_isolated.sh, so
// the fixed ports 80 and 27028 + slot are this test's alone), beside raw
// peers that lie: a wrong access code, a forged slot, a stranger on a slot's
// TCP port, a stranger's flood.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#if !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/statebuffer.h"
#include "support/boundudpsocket.h"
#include "support/logcapture.h"
#include "support/waituntil.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the heap bytes in use (its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace std::chrono_literals;
namespace W = MultiplayerWire;
using R = StateSync::GlobalStateRecord;
using testing_support::WaitUntil;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr const char* kCode = "k3y9zq";

// One user's engine: its world state and client, stepped at about 90 Hz
// on a thread of its own.
class User {
 public:
  // `localPort` 0: a port the system chooses.
  explicit User(uint16_t localPort = 0) {
    m_world.ResetToDefaults();
    m_client = std::make_unique<MultiplayerClient>(&m_world);
    m_client->SetSettingSource({[](const char*) { return 0; },
                                [](const char* name) { return std::string(name) == "avatarName" ? "u" : ""; }});
    MultiplayerClient::Endpoints endpoints;
    endpoints.localUDPPort = localPort;
    m_client->SetEndpoints(endpoints);
    // Time stands still for the users: however slowly a busy machine runs
    // the threads, no user gives up on the server.
    m_client->SetWallClock([] { return int64_t{0}; });
  }
  ~User() { Leave(); }

  void Join(const std::string& code) {
    m_client->Init();
    ServerInfo server;
    server.address = kLoopback;
    server.accessCode = code.empty() ? "" : W::kAccessCodeRequired;
    m_client->Connect(server, code);
    m_running = true;
    m_thread = std::thread([this] {
      while (m_running) {
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_client->Update(0.011f);
        }
        std::this_thread::sleep_for(11ms);
      }
    });
  }
  void Leave() {
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
    m_client->Disconnect();
    m_client->Deinit();
  }
  template <typename F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f(*m_client, m_world);
  }
  int32_t Slot() {
    return With([](MultiplayerClient& c, StateSync::WorldState&) { return c.GetUserId(); });
  }
  // Waits for a snapshot built in a step that began after `completedSteps`
  // steps (the server's count, read by the caller) and shows `condition`
  // of the room. Each snapshot carries the number of its step.
  testing::AssertionResult SeesStepAfter(uint64_t completedSteps,
                                         const std::function<bool(StateSync::WorldState&)>& condition,
                                         const std::string& what) {
    return WaitUntil([&] {
      return With([&](MultiplayerClient&, StateSync::WorldState& w) {
        return w.GetField<uint32_t>(R::word0) > completedSteps && condition(w);
      });
    }, 10s, what);
  }

 private:
  StateSync::WorldState m_world;
  std::unique_ptr<MultiplayerClient> m_client;
  std::mutex m_mutex;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

void SendTo(int fd, const std::vector<uint8_t>& bytes, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(port);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::vector<uint8_t> RecordsDatagram(const std::vector<uint8_t>& payload, uint32_t sequence) {
  std::vector<uint8_t> bytes(W::kHeadBytes + payload.size());
  UDPPacketHeader header;
  header.type = W::kRecords;
  header.sequence = sequence;
  header.groupSize = 1;
  ConstructPacketBody(bytes, header);
  std::copy(payload.begin(), payload.end(), bytes.begin() + W::kHeadBytes);
  return bytes;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  const auto* b = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), b, b + 4);
}

std::vector<uint8_t> JoinRecord(const std::string& code) {
  std::vector<uint8_t> record;
  PutU32(record, IStateProcessor::RoomAccessCode);
  PutU32(record, static_cast<uint32_t>(code.size()));
  record.insert(record.end(), code.begin(), code.end());
  return record;
}

// Whether anything arrives on `fd` within `wait`.
bool Hears(int fd, std::chrono::milliseconds wait) {
  timeval timeout{0, static_cast<suseconds_t>(wait.count() * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  uint8_t buffer[1500];
  return ::recv(fd, buffer, sizeof buffer, 0) > 0;
}

// `user` joins the room, then `other`: the first two slots.
testing::AssertionResult JoinInSlotsOneAndTwo(User& user, User& other) {
  user.Join(kCode);
  if (testing::AssertionResult first = WaitUntil([&] { return user.Slot() == 1; }, 10s, "the user in slot 1");
      !first) {
    return first;
  }
  other.Join(kCode);
  return WaitUntil([&] { return other.Slot() == 2; }, 10s, "the other user in slot 2");
}

class SessionRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    // The server's time moves only when the test moves it, so only the
    // test makes a client silent for long.
    m_server.SetClock([this] { return m_clockOffset.load(); });
    m_server.SetEndpoints({W::kServerUDPPort, W::kServerTCPBasePort, ""});
    m_server.SetAccessCode(kCode);
    m_server.Run("Room");
  }
  void TearDown() override { m_server.Stop(); }

  testing_support::LogCapture m_log;
  std::atomic<int64_t> m_clockOffset{0};
  MultiplayerServer m_server;
};

TEST_F(SessionRoomTest, UsersJoinShareStateAndLeaveWhileLiarsGetNothing) {
  User first;
  first.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return first.Slot() == 1; }, 10s, "first user in slot 1"));
  first.With([](MultiplayerClient& c, StateSync::WorldState&) {
    c.UpdateShaderVariant(6);
    return 0;
  });
  ASSERT_TRUE(WaitUntil([&] {
    return first.With([](MultiplayerClient&, StateSync::WorldState& w) {
      return w.GetField<int32_t>(R::ShaderVariant) == 6;
    });
  }, 10s, "the room's shader variant back at its sender"));
  EXPECT_FALSE(first.With([](MultiplayerClient& c, StateSync::WorldState&) { return c.GetShowTCPWarning(); }))
      << "the slot holder's TCP connection is accepted";

  // A rogue engine with the wrong code never gets a slot or a snapshot.
  User rogue;
  rogue.Join("zzzzzz");
  // A late joiner gets the room as it is.
  User late;
  late.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return late.Slot() == 2; }, 10s, "late joiner in slot 2"));
  EXPECT_TRUE(WaitUntil([&] {
    return late.With([](MultiplayerClient&, StateSync::WorldState& w) {
      return w.GetField<int32_t>(R::ShaderVariant) == 6;
    });
  }, 10s, "the late joiner's snapshot"));
  EXPECT_EQ(rogue.Slot(), -1);
  EXPECT_EQ(m_server.GetClientInfo().size(), 2u);

  // A raw peer with the right code but a record in slot 1's name: it is
  // admitted, its forged record is not applied.
  const int liar = testing_support::BoundUdpSocket(0x7F000003);
  std::vector<uint8_t> payload = JoinRecord(kCode);
  PutU32(payload, IStateProcessor::UserColors);
  PutU32(payload, 1);
  PutU32(payload, 0x00FF00FF);
  SendTo(liar, RecordsDatagram(payload, 1), W::kServerUDPPort);
  EXPECT_TRUE(WaitUntil([&] { return m_server.GetClientInfo().size() == 3u; }, 10s, "the liar admitted"));
  // The liar's whole datagram was taken in the step that admitted it.
  EXPECT_TRUE(first.SeesStepAfter(m_server.GetStepStats().steps, [](StateSync::WorldState& w) {
    return w.GetField<int32_t>(R::UserColors + 4) != 0x00FF00FF;
  }, "a snapshot after the liar's datagram without its forged record"));
  ::close(liar);

  // A stranger on slot 1's TCP port is closed at once.
  const int stranger = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000002);
  ::bind(stranger, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(W::kServerTCPBasePort + 1);
  ASSERT_EQ(::connect(stranger, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  timeval timeout{10, 0};
  ::setsockopt(stranger, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  uint8_t byte = 0;
  EXPECT_EQ(::recv(stranger, &byte, 1, 0), 0) << "the server closed the stranger's connection";
  ::close(stranger);

  // The late joiner leaves; twelve seconds later the server lets it go.
  // The clock moves a second at a time, each time only once a later
  // snapshot shows the user who keeps talking active (heard within the
  // last second): however slowly a busy machine runs the threads, that user
  // is never silent for the ten seconds that lose a client.
  late.Leave();
  for (int second = 1; second <= 12; ++second) {
    m_clockOffset = second;
    ASSERT_TRUE(first.SeesStepAfter(m_server.GetStepStats().steps, [](StateSync::WorldState& w) {
      return w.GetField<uint8_t>(R::InactiveUsers + 1) == 0;
    }, "the talking user heard after the clock moved"));
  }
  EXPECT_TRUE(WaitUntil([&] { return m_server.GetClientInfo().size() == 1u; }, 10s, "the silent users dropped"));
  EXPECT_TRUE(m_log.Contains("S: Lost connection with client: IP: 127.0.0.1"));
  EXPECT_EQ(first.Slot(), 1) << "the user who kept talking stays";
  rogue.Leave();
}

// A joining user's records in its own name before the room has told it
// its slot (the user names itself -1) are no input to drop: the user sends
// them again, and the log said every joiner had sent another user's.
TEST_F(SessionRoomTest, AJoinersRecordsBeforeItKnowsItsSlotAreNoDroppedInput) {
  User first;
  first.Join(kCode);
  User second;
  second.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return first.Slot() > 0 && second.Slot() > 0; }, 10s, "both users in"));
  EXPECT_TRUE(first.SeesStepAfter(m_server.GetStepStats().steps + 5, [](StateSync::WorldState&) { return true; },
                                  "five steps after both joined"));
  EXPECT_EQ(m_server.GetDroppedInputCount(), 0u);
  EXPECT_FALSE(m_log.Contains("record for another user's slot"));
}

// The side channel end to end: the slot holder's message over its TCP port
// reaches the room, which sends it on to every user over theirs.
TEST_F(SessionRoomTest, AnImageTheSlotHolderSendsOverTCPReachesTheOtherUser) {
  User sender;
  sender.Join(kCode);
  User receiver;
  receiver.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return sender.Slot() > 0 && receiver.Slot() > 0; }, 10s, "both users in"));
  const std::string pixels(5000, 'p');  // several chunks
  sender.With([&](MultiplayerClient& c, StateSync::WorldState&) {
    NQ::FileHandle image(new NQ::MemoryFileAppenable());
    image.Write(pixels.data(), pixels.size());
    c.UpdateSupplementalImage("scan.png", image);
    return 0;
  });
  EXPECT_TRUE(WaitUntil([&] {
    return receiver.With([](MultiplayerClient&, StateSync::WorldState& w) {
      return w.GetSupplementalImageName() == "scan.png";
    });
  }, 10s, "the image's name at the other user"));
  const uint64_t size = receiver.With([](MultiplayerClient&, StateSync::WorldState& w) {
    return w.GetSupplementalImage().Valid() ? w.GetSupplementalImage().GetSize() : 0;
  });
  EXPECT_EQ(size, pixels.size());
  EXPECT_FALSE(m_log.Contains("TCP chunk from an address that holds no slot"));
}

// The heap bytes the process holds: under the address sanitizer its own
// count, which leaves out the freed blocks it keeps in quarantine.
size_t HeapBytesInUseOfRoom() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return ::mallinfo2().uordblks;
#endif
}

// Snapshots per second that reached the user over `span`, by the step
// numbers they carry.
double SnapshotsPerSecondAt(User& user, std::chrono::milliseconds span) {
  const auto step = [&] {
    return user.With([](MultiplayerClient&, StateSync::WorldState& w) { return w.GetField<uint32_t>(R::word0); });
  };
  const uint32_t first = step();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const uint32_t last = step();
  return (last - first) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Full datagrams of a stranger's flood: stroke records and records of an
// unknown type, alone and ahead of a wrong code, which the server must read
// in search of the code.
std::vector<std::vector<uint8_t>> StrangersFloodDatagrams() {
  const std::vector<uint8_t> wrongCode = JoinRecord("zzzzzz");
  std::vector<uint8_t> strokes;
  for (uint32_t i = 0; strokes.size() + 40 + wrongCode.size() <= W::kPayloadBytes; ++i) {
    PutU32(strokes, IStateProcessor::WhiteboardStrokes);
    for (int word = 0; word < 9; ++word) PutU32(strokes, i);
  }
  std::vector<uint8_t> unknown;
  while (unknown.size() + 4 + wrongCode.size() <= W::kPayloadBytes) PutU32(unknown, 0xDEAD);
  std::vector<std::vector<uint8_t>> datagrams;
  for (const std::vector<uint8_t>& records : {strokes, unknown}) {
    datagrams.push_back(RecordsDatagram(records, 1));
    std::vector<uint8_t> beforeCode = records;
    beforeCode.insert(beforeCode.end(), wrongCode.begin(), wrongCode.end());
    datagrams.push_back(RecordsDatagram(beforeCode, 1));
  }
  return datagrams;
}

// A stranger floods the room from another address: the member keeps its snapshots at the server's rate during the
// flood and after it, the process's heap stays within a few megabytes of
// where it began, and the log grows by a few lines a second.
TEST_F(SessionRoomTest, AStrangersFloodLeavesTheMemberItsSnapshotsTheHeapAndTheLogBounded) {
  User member;
  member.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return member.Slot() == 1; }, 10s, "the member in slot 1"));
  ASSERT_GE(SnapshotsPerSecondAt(member, 500ms), 45.0) << "before the flood";
  const size_t heapBefore = HeapBytesInUseOfRoom();
  const size_t callsBefore = m_log.Calls().size();
  const auto floodStart = std::chrono::steady_clock::now();
  std::atomic<bool> flooding{true};
  std::atomic<uint64_t> sent{0};
  std::thread stranger([&] {
    const int fd = testing_support::BoundUdpSocket(0x7F000005);
    const std::vector<std::vector<uint8_t>> datagrams = StrangersFloodDatagrams();
    // Bursts with a breath between them: over ten thousand datagrams a
    // second, more than any room sees, while on a two-core machine the
    // sender itself leaves the server and the member a core.
    constexpr size_t kBurst = 16;
    for (size_t i = 0; flooding; ++i, ++sent) {
      SendTo(fd, datagrams[i % datagrams.size()], W::kServerUDPPort);
      if (i % kBurst == kBurst - 1) std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
  });
  const double during = SnapshotsPerSecondAt(member, 3s);
  flooding = false;
  stranger.join();
  const double after = SnapshotsPerSecondAt(member, 1s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - floodStart).count();
  EXPECT_GE(during, 45.0) << sent << " datagrams sent";
  EXPECT_GE(after, 45.0);
  EXPECT_LT(HeapBytesInUseOfRoom(), heapBefore + (10u << 20));
  const std::vector<std::string> calls = m_log.Calls();
  size_t lines = 0;
  for (size_t i = callsBefore; i < calls.size(); ++i) lines += std::count(calls[i].begin(), calls[i].end(), '\n');
  EXPECT_LE(static_cast<double>(lines), 4.0 * std::ceil(seconds)) << m_log.Text();
  EXPECT_EQ(member.Slot(), 1);
}

// One machine on forty source ports against an open room: the real server
// gives it only its share of the slots, at once, and a user from another
// address still gets in and is served.
TEST_F(SessionRoomTest, OneAddressOnFortyPortsTakesOnlyItsShareOfAnOpenRoom) {
  m_server.SetAccessCode("");
  const auto start = std::chrono::steady_clock::now();
  std::vector<int> grabbers;
  for (int i = 0; i < 40; ++i) {
    grabbers.push_back(testing_support::BoundUdpSocket(0x7F000006));
    SendTo(grabbers.back(), RecordsDatagram({}, 1), W::kServerUDPPort);
  }
  const size_t share = static_cast<size_t>(MultiplayerServer::kDefaultSlotsPerAddress);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Contains("its address holds its share of the slots: IP: 127.0.0.6"); },
                        10s, "the grabber's further joins refused"));
  EXPECT_EQ(m_server.GetClientInfo().size(), share);

  User user;
  user.Join("");
  ASSERT_TRUE(WaitUntil([&] { return user.Slot() > 0; }, 10s, "the user from another address in"));
  EXPECT_TRUE(user.SeesStepAfter(m_server.GetStepStats().steps, [](StateSync::WorldState&) { return true; },
                                 "the user's snapshots"));
  EXPECT_EQ(m_server.GetClientInfo().size(), share + 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  // Only the grabber's admitted ports hear the room.
  size_t hearing = 0;
  for (const int fd : grabbers) {
    uint8_t buffer[1500];
    hearing += ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0 ? 1 : 0;
    ::close(fd);
  }
  EXPECT_EQ(hearing, share);
}

TEST_F(SessionRoomTest, AWrongCodeAloneHearsNothingButDiscoveryReplies) {
  const int peer = testing_support::BoundUdpSocket(0x7F000004);
  SendTo(peer, RecordsDatagram(JoinRecord("aaaaaa"), 1), W::kServerUDPPort);
  EXPECT_FALSE(Hears(peer, 500ms));
  EXPECT_TRUE(m_server.GetClientInfo().empty());
  std::vector<uint8_t> discover(W::kHeadBytes);
  UDPPacketHeader header;
  header.type = W::kDiscover;
  ConstructPacketBody(discover, header);
  SendTo(peer, discover, W::kServerUDPPort);
  EXPECT_TRUE(Hears(peer, 10000ms));
  EXPECT_TRUE(m_server.GetClientInfo().empty());
  ::close(peer);
}

// The side channel under load and under lies. The users all speak from
// 127.0.0.1, so a raw stream from there on a slot's TCP port is, to the
// server, one more connection of that slot's holder.

std::vector<uint8_t> SideChannelNoise(size_t size, uint64_t seed) {
  std::vector<uint8_t> bytes(size);
  uint64_t state = seed | 1;
  for (size_t at = 0; at < size; at += sizeof state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes.data() + at, &state, std::min(sizeof state, size - at));
  }
  return bytes;
}

// One message of the side channel: the u64 size (itself included), the
// state type, the body.
std::vector<uint8_t> SideChannelMessage(uint32_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes(8);
  const uint64_t size = 12 + body.size();
  std::memcpy(bytes.data(), &size, sizeof size);
  PutU32(bytes, type);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// A stream to `slot`'s TCP port, from the holders' address (a stream to
// loopback comes from 127.0.0.1); -1 when refused.
int SideChannelConnect(int32_t slot) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(static_cast<uint16_t>(W::kServerTCPBasePort + slot));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SideChannelSend(int fd, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    ASSERT_GT(sent, 0) << "errno " << errno;
    at += static_cast<size_t>(sent);
  }
}

// Whether the server ends the stream within `wait` (it sends nothing on a
// holder's own stream, so any answer is the end).
bool SideChannelEnded(int fd, std::chrono::milliseconds wait) {
  timeval timeout{static_cast<time_t>(wait.count() / 1000),
                  static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  uint8_t byte = 0;
  const ssize_t got = ::recv(fd, &byte, 1, 0);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

void SideChannelSendImage(User& user, const std::string& name, const std::vector<uint8_t>& pixels) {
  user.With([&](MultiplayerClient& c, StateSync::WorldState&) {
    NQ::FileHandle image(new NQ::MemoryFileAppenable());
    image.Write(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    c.UpdateSupplementalImage(name, image);
    return 0;
  });
}

// Waits until `user` holds the image `name` of `pixels.size()` bytes, then
// compares it byte for byte.
testing::AssertionResult SideChannelImageArrived(User& user, const std::string& name,
                                                 const std::vector<uint8_t>& pixels,
                                                 std::chrono::milliseconds wait) {
  const auto held = [&](StateSync::WorldState& w) {
    return w.GetSupplementalImageName() == name && w.GetSupplementalImage().Valid() &&
           w.GetSupplementalImage().GetSize() == pixels.size();
  };
  testing::AssertionResult arrived = WaitUntil([&] {
    return user.With([&](MultiplayerClient&, StateSync::WorldState& w) { return held(w); });
  }, wait, "the image " + name + " at its size at the other user");
  if (!arrived) return arrived;
  const bool same = user.With([&](MultiplayerClient&, StateSync::WorldState& w) {
    return held(w) && std::memcmp(w.GetSupplementalImage().GetPointerConst(), pixels.data(),
                                  pixels.size()) == 0;
  });
  if (!same) return testing::AssertionFailure() << "the image " << name << " arrived altered";
  return testing::AssertionSuccess();
}

// The holder here is a raw peer: an engine sends its own name in every
// frame and would overwrite the one under test at once.
// Sends the name of `slot` on a connection of its own to the slot's TCP
// port and waits for it in `observer`'s room.
testing::AssertionResult NameOverSideChannelReaches(User& observer, int32_t slot, const std::string& name) {
  const int stream = SideChannelConnect(slot);
  if (stream < 0) return testing::AssertionFailure() << "no connection to slot " << slot << "'s port";
  std::vector<uint8_t> body;
  PutU32(body, static_cast<uint32_t>(slot));
  PutU32(body, static_cast<uint32_t>(name.size()));
  body.insert(body.end(), name.begin(), name.end());
  SideChannelSend(stream, SideChannelMessage(IStateProcessor::UserNames, body));
  const testing::AssertionResult reached = WaitUntil([&] {
    return observer.With([&](MultiplayerClient&, StateSync::WorldState& w) {
      std::vector<std::string> names;
      w.GetStateBuffer().ReadSection(StateBuffer::UserNames, names);
      return names.size() > static_cast<size_t>(slot) && names[static_cast<size_t>(slot)] == name;
    });
  }, 10s, "the name \"" + name + "\" in the room's snapshot");
  ::close(stream);
  return reached;
}

TEST_F(SessionRoomTest, AHolderRecordOverTCPReachesTheRoomsSnapshot) {
  User observer;
  observer.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return observer.Slot() == 1; }, 10s, "the observer in slot 1"));
  const int holder = testing_support::BoundUdpSocket(kLoopback);
  SendTo(holder, RecordsDatagram(JoinRecord(kCode), 1), W::kServerUDPPort);
  ASSERT_TRUE(WaitUntil([&] { return m_server.GetClientInfo().size() == 2u; }, 10s, "the holder in slot 2"));
  EXPECT_TRUE(NameOverSideChannelReaches(observer, 2, "Named over TCP"));
  ::close(holder);
}

TEST_F(SessionRoomTest, ASixtyMiBImageOverTCPArrivesWholeAtTheOtherUser) {
  User sender;
  sender.Join(kCode);
  User receiver;
  receiver.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return sender.Slot() > 0 && receiver.Slot() > 0; }, 10s, "both users in"));
  const std::vector<uint8_t> pixels = SideChannelNoise(60u << 20, 0x5eed);
  const auto start = std::chrono::steady_clock::now();
  SideChannelSendImage(sender, "volume.raw", pixels);
  EXPECT_TRUE(SideChannelImageArrived(receiver, "volume.raw", pixels, 30s));
  std::printf("60 MiB image relayed in %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(m_server.GetStepStats().tcpBufferedBytes, 0u);
}

// Each stream of the holder's address is read apart: one left half sent
// keeps its half, the lies of others end only their own connections, and
// the holder's image passes beside all of them.
TEST_F(SessionRoomTest, LyingSizesOnTheHoldersPortEndOnlyTheirOwnConnection) {
  User sender;
  sender.Join(kCode);
  User receiver;
  receiver.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return sender.Slot() > 0 && receiver.Slot() > 0; }, 10s, "both users in"));
  const int half = SideChannelConnect(sender.Slot());
  ASSERT_GE(half, 0);
  std::vector<uint8_t> halfMessage = SideChannelMessage(IStateProcessor::SupplementalImage,
                                                        std::vector<uint8_t>(4096, 7));
  halfMessage.resize(112);
  SideChannelSend(half, halfMessage);
  ASSERT_TRUE(WaitUntil([&] { return m_server.GetStepStats().tcpBufferedBytes == 112u; }, 10s,
                        "the half message held"));
  for (uint64_t size : {1ull << 40, 1ull << 63, 1ull, 2ull, 3ull, 4ull, 5ull, 6ull, 7ull}) {
    SCOPED_TRACE(size);
    const int liar = SideChannelConnect(sender.Slot());
    ASSERT_GE(liar, 0);
    std::vector<uint8_t> lie(8);
    std::memcpy(lie.data(), &size, sizeof size);
    lie.resize(100, 0xAB);
    SideChannelSend(liar, lie);
    EXPECT_TRUE(SideChannelEnded(liar, 10000ms)) << "the liar's connection ends";
    ::close(liar);
    EXPECT_EQ(m_server.GetStepStats().tcpBufferedBytes, 112u) << "nothing held for the liar";
  }
  const std::vector<uint8_t> pixels = SideChannelNoise(300000, 0xbeef);
  SideChannelSendImage(sender, "after.png", pixels);
  EXPECT_TRUE(SideChannelImageArrived(receiver, "after.png", pixels, 20s));
  ::close(half);
  EXPECT_TRUE(WaitUntil([&] { return m_server.GetStepStats().tcpBufferedBytes == 0u; }, 10s,
                        "the half message let go with its connection"));
}

// A size field promising 1 MiB, then a byte every 5 ms for two seconds:
// the server holds what arrived and no more, keeps its pace for the
// others, and ends the stream once it falls silent.
TEST_F(SessionRoomTest, ASlowDripOnTheHoldersPortIsBoundedAndStallsNothing) {
  m_server.SetTCPIdleLimit(2000);
  User sender;
  sender.Join(kCode);
  User receiver;
  receiver.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return sender.Slot() > 0 && receiver.Slot() > 0; }, 10s, "both users in"));
  const auto snapshotsPerSecond = [&](const std::function<void()>& during) {
    const auto counter = [&] {
      return receiver.With([](MultiplayerClient&, StateSync::WorldState& w) {
        return w.GetField<uint32_t>(R::word0);
      });
    };
    const uint32_t first = counter();
    const auto start = std::chrono::steady_clock::now();
    during();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (counter() - first) / seconds;
  };
  const double usual = snapshotsPerSecond([] { std::this_thread::sleep_for(1s); });
  const int drip = SideChannelConnect(sender.Slot());
  ASSERT_GE(drip, 0);
  std::vector<uint8_t> promise(8);
  const uint64_t promised = 1u << 20;
  std::memcpy(promise.data(), &promised, sizeof promised);
  SideChannelSend(drip, promise);
  size_t sent = promise.size();
  uint64_t mostHeld = 0;
  const double dripping = snapshotsPerSecond([&] {
    for (int drop = 0; drop < 400; ++drop) {
      SideChannelSend(drip, {static_cast<uint8_t>(drop)});
      ++sent;
      mostHeld = std::max(mostHeld, m_server.GetStepStats().tcpBufferedBytes);
      ASSERT_LE(mostHeld, sent) << "the server holds no more than arrived";
      std::this_thread::sleep_for(5ms);
    }
  });
  EXPECT_GT(mostHeld, 0u);
  EXPECT_GE(dripping, usual * 0.7) << "snapshots per second before: " << usual;
  std::printf("snapshots per second: %.1f before, %.1f during the drip\n", usual, dripping);
  EXPECT_TRUE(WaitUntil([&] { return m_server.GetStepStats().tcpBufferedBytes == sent; }, 10s,
                        "every byte of the drip held"));
  EXPECT_TRUE(SideChannelEnded(drip, 8000ms)) << "the silent drip's connection ends";
  ::close(drip);
  EXPECT_TRUE(WaitUntil([&] { return m_server.GetStepStats().tcpBufferedBytes == 0u; }, 10s,
                        "the drip's bytes let go"));
  const std::vector<uint8_t> pixels = SideChannelNoise(50000, 0xd1b);
  SideChannelSendImage(sender, "after-drip.png", pixels);
  EXPECT_TRUE(SideChannelImageArrived(receiver, "after-drip.png", pixels, 20s));
}

// A room state of many datagrams: about six bytes a mask texel, sixteen a
// transfer-function colour.
void FillRoom(User& user, size_t texels, size_t colours) {
  std::vector<StateRecords::MaskTexel> mask(texels);
  for (size_t i = 0; i < texels; ++i) mask[i] = {static_cast<uint16_t>(i % 977), static_cast<uint32_t>(i)};
  std::vector<StateRecords::TransferFunctionColor> tf(colours);
  for (size_t i = 0; i < colours; ++i) tf[i] = {static_cast<float>(i) / colours, glm::vec3(0.5f)};
  user.With([&](MultiplayerClient& c, StateSync::WorldState&) {
    c.UpdateMaskTexelByID(mask);
    c.UpdateTransferFunctionColors(tf);
    return 0;
  });
}

bool HoldsRoom(User& user, size_t texels, size_t colours) {
  return user.With([&](MultiplayerClient&, StateSync::WorldState& w) {
    std::vector<StateRecords::MaskTexel> mask;
    std::vector<StateRecords::TransferFunctionColor> tf;
    w.GetStateBuffer().ReadSection(StateBuffer::MaskIdTexelPairs, mask);
    w.GetStateBuffer().ReadSection(StateBuffer::TransferFunctionColors, tf);
    return mask.size() == texels && tf.size() == colours && (texels == 0 || mask.back().second == texels - 1);
  });
}

// The room's state goes to a late joiner in thousands of datagrams: more
// than a packet queue held, and more than the 8 MiB one snapshot could be,
// without burying the joiner under a fresh copy every step.
TEST_F(SessionRoomTest, ALateJoinerGetsARoomStateOfManyMegabytes) {
  User first;
  first.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return first.Slot() == 1; }, 10s, "first user in slot 1"));
  struct Case {
    size_t texels;
    size_t colours;
    const char* what;
  } const cases[] = {
      {1'000'000, 0, "6 MB"},
      {1'300'000, 300'000, "12.6 MB"},
  };
  for (const Case& room : cases) {
    SCOPED_TRACE(room.what);
    FillRoom(first, room.texels, room.colours);
    ASSERT_TRUE(WaitUntil([&] { return HoldsRoom(first, room.texels, room.colours); }, 30s,
                          "the room's state back at its sender"));
    User late;
    const auto start = std::chrono::steady_clock::now();
    late.Join(kCode);
    EXPECT_TRUE(WaitUntil([&] { return HoldsRoom(late, room.texels, room.colours); }, 30s,
                          "the room's state at the late joiner"));
    std::printf("%s of room state reached the late joiner in %.1f s\n", room.what,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // One copy at a time of a large state: no queue on the way overflows.
  EXPECT_FALSE(m_log.Contains("Packet queue full")) << m_log.Text();
}

// A server stopped and run again keeps its users (the client table
// survives Run) but counts its steps from 0: what the users acknowledged of
// the last run names no state of this one, and they get deltas again at
// once instead of a full snapshot every step until the count has caught up.
// Their side channels find the new run's ports.
TEST_F(SessionRoomTest, AfterARestartTheUsersGetDeltasAgainAtOnce) {
  User user;
  User other;
  ASSERT_TRUE(JoinInSlotsOneAndTwo(user, other));
  ASSERT_TRUE(WaitUntil([&] { return m_server.GetStepStats().steps > 300; }, 20s, "300 steps of the first run"));
  // A second connection of the user's address leaves half a message
  // behind when the server stops.
  const int half = SideChannelConnect(1);
  ASSERT_GE(half, 0);
  std::vector<uint8_t> halfMessage = SideChannelMessage(IStateProcessor::UserNames, std::vector<uint8_t>(400, 7));
  halfMessage.resize(112);
  SideChannelSend(half, halfMessage);
  ASSERT_TRUE(WaitUntil([&] { return m_server.GetStepStats().tcpBufferedBytes == 112u; }, 10s,
                        "the half message held"));
  m_server.Stop();
  ::close(half);
  const MultiplayerServer::StepStats before = m_server.GetStepStats();
  m_server.Run("Room");
  ASSERT_TRUE(WaitUntil([&] { return m_server.GetStepStats().deltaSnapshots > before.deltaSnapshots; }, 20s,
                        "a delta after the restart"));
  EXPECT_LT(m_server.GetStepStats().fullSnapshots - before.fullSnapshots, 50u);
  user.With([](MultiplayerClient& c, StateSync::WorldState&) {
    c.UpdateShaderVariant(9);
    return 0;
  });
  EXPECT_TRUE(WaitUntil([&] {
    return user.With([](MultiplayerClient&, StateSync::WorldState& w) {
      return w.GetField<int32_t>(R::ShaderVariant) == 9;
    });
  }, 10s, "a change after the restart back at its sender"));
  // The side channel connects again to the new run's ports.
  const std::vector<uint8_t> pixels = SideChannelNoise(300000, 0x7e57);
  SideChannelSendImage(user, "after-restart.png", pixels);
  EXPECT_TRUE(SideChannelImageArrived(other, "after-restart.png", pixels, 20s));
  // The new run numbers its connections afresh: the old run's half message
  // is let go, and is no start for a new connection's stream.
  EXPECT_EQ(m_server.GetStepStats().tcpBufferedBytes, 0u);
  EXPECT_TRUE(NameOverSideChannelReaches(other, 1, "Named after the restart"));
}

const std::vector<StateRecords::ColorPoint> kSharedPoints = {{{1.0f, 2.0f, 3.0f}, 4, 1}, {{5.0f, 6.0f, 7.0f}, 4, 2}};

// Whether the room at `w` holds the project and points ShareWork sends.
bool HoldsSharedWork(StateSync::WorldState& w) {
  std::string project;
  std::vector<StateRecords::ColorPoint> points;
  w.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, project);
  w.GetStateBuffer().ReadSection(StateBuffer::CountingPoints, points);
  return project == "brain" && points.size() == kSharedPoints.size();
}

void ShareWork(User& user) {
  user.With([](MultiplayerClient& c, StateSync::WorldState&) {
    c.UpdateOpenedProject("brain");
    c.UpdateCountingPoints(kSharedPoints);
    return 0;
  });
}

// The users stay through a restart, and so does what they shared: the
// room they come back to holds their project and their annotations, which
// a room emptied by the restart would take from every engine's list.
TEST_F(SessionRoomTest, AfterARestartTheUsersFindTheRoomTheyShared) {
  User user;
  User other;
  ASSERT_TRUE(JoinInSlotsOneAndTwo(user, other));
  ShareWork(user);
  ASSERT_TRUE(other.SeesStepAfter(0, HoldsSharedWork, "the shared project and points at the other user"));
  m_server.Stop();
  const uint64_t steps = m_server.GetStepStats().steps;
  m_server.Run("Room");
  for (User* each : {&user, &other}) {
    EXPECT_TRUE(each->SeesStepAfter(steps, HoldsSharedWork, "the project and points after the restart"));
  }
}

// A server run again after its users' slots ran out opens an empty room:
// nobody who joins it is owed the last session's project and points.
TEST_F(SessionRoomTest, ARestartAfterTheUsersAreGoneOpensAnEmptyRoom) {
  User user;
  user.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return user.Slot() == 1; }, 10s, "the user in slot 1"));
  ShareWork(user);
  ASSERT_TRUE(user.SeesStepAfter(0, HoldsSharedWork, "the shared project and points back at the user"));
  user.Leave();
  m_server.Stop();
  m_clockOffset = 11;
  m_server.Run("Room");
  User late;
  late.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return late.Slot() > 0; }, 10s, "the late user in a slot"));
  EXPECT_TRUE(late.SeesStepAfter(0, [](StateSync::WorldState& w) { return !HoldsSharedWork(w); },
                                 "an empty room at the late user"));
}

// A stranger floods a user's own port (a fixed one, as the setting makes
// it) with datagrams of our magic: the user's queue keeps room for its
// server, whose snapshots keep coming.
TEST_F(SessionRoomTest, AFloodAtAUsersPortLeavesItItsServer) {
  constexpr uint16_t kUserPort = 5601;
  User user(kUserPort);
  user.Join(kCode);
  ASSERT_TRUE(WaitUntil([&] { return user.Slot() == 1; }, 10s, "the user in slot 1"));
  ASSERT_GE(SnapshotsPerSecondAt(user, 500ms), 45.0) << "before the flood";
  std::atomic<bool> flooding{true};
  std::atomic<uint64_t> sent{0};
  std::thread stranger([&] {
    const int fd = testing_support::BoundUdpSocket(0x7F000005);
    const std::vector<uint8_t> junk = RecordsDatagram(std::vector<uint8_t>(1300, 0xEE), 7);
    // Short datagrams in bursts, with a breath between them that leaves a
    // two-core machine's other core to the room: far more than a network
    // link carries of full datagrams.
    // Bursts with a breath between them that leaves a two-core machine's
    // other core to the room: hundreds of thousands of datagrams a second,
    // more than a network link carries.
    constexpr size_t kBurst = 1024;
    for (size_t i = 0; flooding; ++i, ++sent) {
      SendTo(fd, junk, kUserPort);
      if (i % kBurst == kBurst - 1) std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
  });
  const double during = SnapshotsPerSecondAt(user, 3s);
  flooding = false;
  stranger.join();
  EXPECT_GE(during, 45.0) << sent << " datagrams sent";
  EXPECT_EQ(user.Slot(), 1);
}

}  // namespace
