// The session server stepped by hand, without its thread and sockets: the
// datagrams it would send are caught, the clients are played by crafted
// datagrams and a settable clock.
#include "multiplayer/multiplayerserver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "multiplayer/multiplayerservertestaccess.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/statebuffer.h"
#include "support/logcapture.h"

namespace {

namespace W = MultiplayerWire;
using Access = MultiplayerServerTestAccess;
using R = StateSync::GlobalStateRecord;

constexpr uint32_t kAddress = 0x0A000001;  // 10.0.0.1

uint64_t Key(uint16_t port, uint32_t address = kAddress) {
  return (static_cast<uint64_t>(port) << 32) | address;
}

// Little-endian bytes, as the wire has them.
class Bytes {
 public:
  Bytes& U32(uint32_t v) { return Raw(&v, 4); }
  Bytes& F64(double v) { return Raw(&v, 8); }
  Bytes& Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  Bytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

struct Sent {
  UDPPacketHeader header;
  std::vector<uint8_t> bytes;
  uint16_t port;
  uint32_t address;
};

Network::Packet Datagram(uint8_t type, const std::vector<uint8_t>& payload, uint16_t port,
                         uint32_t sequence = 0, uint32_t ack = 0, uint32_t ackBits = 0,
                         uint16_t groupID = 0, uint16_t groupSize = 1,
                         uint32_t address = kAddress) {
  std::vector<uint8_t> bytes(W::kHeadBytes + payload.size());
  UDPPacketHeader header;
  header.type = type;
  header.sequence = sequence;
  header.ack = ack;
  header.ackBitfield = ackBits;
  header.groupID = groupID;
  header.groupSize = groupSize;
  ConstructPacketBody(bytes, header);
  if (!payload.empty()) std::memcpy(bytes.data() + W::kHeadBytes, payload.data(), payload.size());
  Network::Packet packet(bytes.data(), bytes.size());
  packet.SetEndpoint(port, address);
  return packet;
}

std::vector<uint8_t> HeadRecord(uint32_t slot, float value) {
  Bytes b;
  b.U32(IStateProcessor::HeadTransform).U32(slot);
  for (int i = 0; i < 16; ++i) b.Raw(&value, 4);
  return b.Get();
}

class MultiplayerServerTest : public testing::Test {
 protected:
  void SetUp() override {
    server_.SetClock([this] { return now_; });
    Access::SetSink(server_, [this](const Network::Packet& packet) {
      Sent sent;
      ASSERT_TRUE(W::ReadHead(packet.GetData(), packet.GetSize(), sent.header));
      sent.bytes.assign(packet.GetData(), packet.GetData() + packet.GetSize());
      sent.port = packet.GetPort();
      sent.address = packet.GetAddress();
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(std::move(sent));
    });
  }

  void Join(uint16_t port, uint32_t address = kAddress) {
    Access::ProcessUDPPacket(server_, Datagram('d', {}, port, 0, 0, 0, 0, 1, address));
  }
  // The first datagram of the newest snapshot sent to `port`.
  Sent NewestSnapshot(uint16_t port) {
    const std::vector<Sent> snapshots = Take('g', port);
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
      if (it->header.groupID == 0) return *it;
    }
    ADD_FAILURE() << "no snapshot";
    return {};
  }
  static uint32_t BaseOf(const Sent& snapshot) {
    uint32_t base = 0;
    std::memcpy(&base, snapshot.bytes.data() + W::kHeadBytes + 8, 4);
    return base;
  }
  std::vector<Sent> Take(uint8_t type, uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sent> taken;
    for (const Sent& sent : sent_) {
      if (sent.header.type == type && sent.port == port) taken.push_back(sent);
    }
    return taken;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
  }
  StateSync::WorldState& World() { return Access::World(server_); }

  testing_support::LogCapture log_;
  int64_t now_ = 1000;
  MultiplayerServer server_;
  std::mutex mutex_;
  std::vector<Sent> sent_;
};

TEST_F(MultiplayerServerTest, SlotsGoLowestFreeFirstAndAThirtySecondClientIsRefused) {
  Join(5001);
  EXPECT_EQ(Access::Slot(server_, Key(5001)), 1);
  Join(5002);
  Join(5003);
  // Slot 2 goes silent and is dropped: the next client takes it again.
  now_ += 5;
  Join(5001);
  Join(5003);
  now_ += 6;
  Access::Step(server_);
  EXPECT_EQ(Access::Slot(server_, Key(5002)), -1);
  EXPECT_TRUE(log_.Contains("S: Lost connection with client: IP: 10.0.0.1 Port: 5002 Slot: 2"));
  Join(5004);
  EXPECT_EQ(Access::Slot(server_, Key(5004)), 2);
  for (uint16_t port = 6000; port < 6028; ++port) Join(port, kAddress + port);
  EXPECT_EQ(server_.GetClientInfo().size(), 31u);
  Join(7000);
  EXPECT_EQ(Access::Slot(server_, Key(7000)), -1);
  EXPECT_EQ(server_.GetClientInfo().size(), 31u);
  EXPECT_TRUE(log_.Contains("S: Could not connect client, all slots full: IP: 10.0.0.1 Port: 7000"));
}

// The host reads the client list while the server thread takes datagrams:
// each client's loss is written under the lock the list is read under.
TEST_F(MultiplayerServerTest, TheClientListReadsLossWhileDatagramsArrive) {
  Join(5001);
  std::thread serverThread([this] {
    for (uint32_t i = 1; i <= 2000; ++i) {
      Access::ProcessUDPPacket(server_, Datagram(W::kKeepAlive, {}, 5001, i, 0,
                                                 i % 2 ? 0xFFFFFFFFu : 0u));
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const std::vector<MultiplayerServer::ClientInfo> list = server_.GetClientInfo();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0].loss == 0 || list[0].loss == 100) << list[0].loss;
  }
  serverThread.join();
  EXPECT_EQ(server_.GetClientInfo()[0].loss, 100);
}

TEST_F(MultiplayerServerTest, SilenceSetsTheLagFlagThenDropsTheClientAndTheLastOneResetsTheRoom) {
  Join(5001);
  World().SetField<int32_t>(R::ShaderVariant, 4);
  World().GetStateBuffer().SetString(StateBuffer::OpenedProject, "brain");
  now_ += 2;
  Access::Step(server_);
  EXPECT_EQ(World().GetField<uint8_t>(R::InactiveUsers + 1), 1);
  now_ += 9;
  Access::Step(server_);
  EXPECT_EQ(server_.GetSlotBits(), 0u);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(World().GetField<int32_t>(R::ShaderVariant + 4 * i), -1) << i;
  std::string opened = "x";
  World().GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
  EXPECT_EQ(opened, "");
}

// A user who left takes what the slot's sections held along: the next user
// given the slot does not appear with the last one's tools, drawn geometry,
// name or avatar until changing them. The users who stay keep theirs.
TEST_F(MultiplayerServerTest, ALeavingUsersSectionsAreClearedForTheSlotsNextUser) {
  const int sections[] = {StateBuffer::FirstToolNames, StateBuffer::SecondToolNames, StateBuffer::UserGeometry,
                          StateBuffer::UserNames,      StateBuffer::UserAffiliations, StateBuffer::UserAvatarURLs};
  Join(5001);
  Join(5002);
  ASSERT_EQ(server_.GetSlotBits(), 0b110u);
  for (int section : sections) {
    std::vector<std::string> values(StateBuffer::kUserSlots);
    values[1] = "left behind";
    values[2] = "staying";
    World().GetStateBuffer().SetStringList(section, values);
  }
  now_ += 11;
  Join(5002);  // its keep-alive: only slot 1 is silent
  Access::Step(server_);
  ASSERT_EQ(server_.GetSlotBits(), 0b100u);
  Join(5003);
  ASSERT_EQ(Access::Slot(server_, Key(5003)), 1);
  for (int section : sections) {
    SCOPED_TRACE(section);
    std::vector<std::string> values;
    World().GetStateBuffer().ReadSection(section, values);
    ASSERT_EQ(values.size(), static_cast<size_t>(StateBuffer::kUserSlots));
    EXPECT_EQ(values[1], "");
    EXPECT_EQ(values[2], "staying");
  }
}

TEST_F(MultiplayerServerTest, DiscoveryAnswersWithoutRegisteringAndNeverRevealsTheCode) {
  server_.SetAccessCode("abc123");
  Access::ProcessUDPPacket(server_, Datagram('e', {}, 5001));
  const std::vector<Sent> replies = Take('f', 5001);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(server_.GetClientInfo().size(), 0u);
  const std::string payload(replies[0].bytes.begin() + W::kHeadBytes, replies[0].bytes.end());
  EXPECT_EQ(payload.find("abc123"), std::string::npos);
  EXPECT_NE(payload.find(W::kAccessCodeRequired), std::string::npos);
}

// A discovery reply is one datagram: a room's name too long for it (or cut
// inside a character) would leave the room answering nobody. The reply
// carries the name's first characters up to the bound, whole.
TEST_F(MultiplayerServerTest, DiscoveryCarriesARoomNameCutToWhatOneReplyHolds) {
  const std::string eAcute = "\xC3\xA9";
  struct Case {
    const char* what;
    std::string name;
    std::string replied;
  };
  const std::string atBound(W::kMaxServerNameBytes, 'N');
  const std::string beforeBound(W::kMaxServerNameBytes - 1, 'N');
  const Case cases[] = {
      {"a short name", "Lab " + eAcute, "Lab " + eAcute},
      {"a name at the bound", atBound, atBound},
      {"a long name", atBound + std::string(3000, 'x'), atBound},
      {"a character across the bound", beforeBound + eAcute + "tail", beforeBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    Access::SetName(server_, c.name);
    Access::ProcessUDPPacket(server_, Datagram('e', {}, 5001));
    const std::vector<Sent> replies = Take('f', 5001);
    ASSERT_EQ(replies.size(), 1u) << "dropped input: " << server_.GetDroppedInputCount();
    uint32_t length = 0;
    std::memcpy(&length, replies[0].bytes.data() + W::kHeadBytes, 4);
    ASSERT_LE(W::kHeadBytes + 4 + length, replies[0].bytes.size());
    const std::string name(replies[0].bytes.begin() + W::kHeadBytes + 4,
                           replies[0].bytes.begin() + W::kHeadBytes + 4 + length);
    EXPECT_EQ(name, c.replied);
    EXPECT_EQ(server_.GetServerName(), c.replied);
  }
}

// A peer of another wire version ("vq" and two other digits) cannot be
// read: it gets no slot, and the log says why (once a second, counted)
// rather than leaving both users to wonder. Other traffic stays silent.
TEST_F(MultiplayerServerTest, APeerOfAnotherWireVersionIsNamedInTheLogAndGetsNoSlot) {
  struct Case {
    const char* what;
    std::string magic;
    bool logged;
  };
  const Case cases[] = {
      {"a newer peer", "vq02", true},
      {"a much newer peer", "vq17", true},
      {"foreign traffic", "GET ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A server of its own each: its log lines are held back for a second.
    MultiplayerServer server;
    Access::SetSink(server, [](const Network::Packet&) {});
    testing_support::LogCapture log;
    Network::Packet packet = Datagram('d', {}, 5001);
    std::vector<uint8_t> bytes(packet.GetData(), packet.GetData() + packet.GetSize());
    std::memcpy(bytes.data(), c.magic.data(), 4);
    Network::Packet other(bytes.data(), bytes.size());
    other.SetEndpoint(5001, kAddress);
    Access::ProcessUDPPacket(server, other);
    EXPECT_EQ(server.GetClientInfo().size(), 0u);
    EXPECT_EQ(server.GetDroppedInputCount(), c.logged ? 1u : 0u);
    const std::string line =
        "S: Refused a peer of wire version " + c.magic + " (this server reads vq01): IP: 10.0.0.1 Port: 5001";
    EXPECT_EQ(log.Contains(line), c.logged) << log.Text();
    Access::ProcessUDPPacket(server, Datagram('d', {}, 5002));
    EXPECT_EQ(server.GetClientInfo().size(), 1u) << "a peer of this version still joins";
  }
}

TEST_F(MultiplayerServerTest, TheAccessCodeDecidesWhoGetsASlot) {
  server_.SetAccessCode("abc123");
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    uint8_t type;
    bool admitted;
  };
  const Bytes wrong = Bytes().U32(IStateProcessor::RoomAccessCode).Str("abc124");
  const std::vector<uint8_t> before = HeadRecord(0, 1.0f);
  const Bytes right =
      Bytes().Raw(before.data(), before.size()).U32(IStateProcessor::RoomAccessCode).Str("abc123");
  const Case cases[] = {
      {"keep-alive without a code", {}, 'd', false},
      {"records without a code", HeadRecord(1, 1.0f), 'h', false},
      {"wrong code", wrong.Get(), 'h', false},
      {"right code after another record", right.Get(), 'h', true},
  };
  uint16_t port = 5100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Access::ProcessUDPPacket(server_, Datagram(c.type, c.payload, ++port));
    EXPECT_EQ(Access::Slot(server_, Key(port)) > 0, c.admitted);
  }
  // A stranger's records reach nobody: only the admitted datagram applied.
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 0.0f);
}

std::vector<uint8_t> StrangerStrokes(int count) {
  Bytes b;
  for (int i = 0; i < count; ++i) {
    b.U32(IStateProcessor::WhiteboardStrokes);
    for (int word = 0; word < 8; ++word) b.U32(static_cast<uint32_t>(i));
    const float width = 1.0f;
    b.Raw(&width, 4);
  }
  return b.Get();
}

std::vector<uint8_t> JoinBytes(const std::string& code) {
  return Bytes().U32(IStateProcessor::RoomAccessCode).Str(code).Get();
}

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A cut-plane list of nine planes: read whole, refused with a warning.
std::vector<uint8_t> NinePlanes() {
  Bytes b;
  b.U32(IStateProcessor::Cutplanes).U32(9);
  for (int i = 0; i < 9 * 4; ++i) b.Raw("\0\0\x80\x3f", 4);
  return b.Get();
}

// A voice buffer longer than a voice slot: refused with a warning.
std::vector<uint8_t> OversizedVoice(uint32_t slot) {
  Bytes b;
  b.U32(IStateProcessor::UserAudioBuffer).U32(slot).F64(1.0).U32(2713);
  return b.Raw(std::vector<uint8_t>(2713, 7).data(), 2713).Get();
}

// The bytes of everything a world state shares: its global record, its
// voices, its sections and its supplemental image.
std::vector<uint8_t> SharedBytesOf(const StateSync::WorldState& world) {
  Bytes b;
  const auto* record = static_cast<const uint8_t*>(world.GlobalBytes());
  if (record) b.Raw(record, R::kSize);
  for (const NQ::FileHandle* stream :
       {&world.GetUserAudioStream(), &world.GetStateBuffer().m_data, &world.GetSupplementalImage()}) {
    if (stream->Valid()) b.Raw(stream->GetPointerConst(), stream->GetSize());
  }
  b.Str(world.GetSupplementalImageName());
  return b.Get();
}

// A stranger to a coded room gets nothing before the code: its records are
// read only in search of the code, a bounded number of them, into a scratch
// state that is empty again after each datagram; the room's state stays as
// it was, byte for byte.
TEST_F(MultiplayerServerTest, AStrangersRecordsBeforeTheCodeChangeNothingAndLeaveNothing) {
  server_.SetAccessCode("abc123");
  Access::ProcessUDPPacket(server_, Datagram('h', JoinBytes("abc123"), 5001, 1));
  ASSERT_EQ(Access::Slot(server_, Key(5001)), 1);
  const std::vector<uint8_t> room = SharedBytesOf(World());
  const std::vector<uint8_t> emptyScratch = SharedBytesOf(Access::Scratch(server_));
  const std::vector<uint8_t> forgedName =
      Bytes().U32(IStateProcessor::UserNames).U32(1).Str("mallory").Get();
  const std::vector<uint8_t> image =
      Bytes().U32(IStateProcessor::SupplementalImage).Str("x.png").Raw("\4\0\0\0\0\0\0\0", 8).U32(7).Get();
  constexpr int kRead = Access::kRecordsBeforeCode;
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
  };
  const Case cases[] = {
      {"strokes without a code", StrangerStrokes(30)},
      {"strokes, then a wrong code", Joined(StrangerStrokes(20), JoinBytes("abc124"))},
      {"slot 1's name, an image and refused planes, then a wrong code",
       Joined(Joined(Joined(forgedName, image), NinePlanes()), JoinBytes("zzzzzz"))},
      {"the code behind more records than are read", Joined(StrangerStrokes(kRead + 1), JoinBytes("abc123"))},
      {"the code behind a record of an unknown type", Joined(Bytes().U32(0xDEAD).U32(1).Get(), JoinBytes("abc123"))},
      {"a record cut short before the code", Joined(Bytes().U32(IStateProcessor::UserNames).U32(1).U32(99).Get(), JoinBytes("abc123"))},
  };
  uint16_t port = 5100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Access::ProcessUDPPacket(server_, Datagram('h', c.payload, ++port, 1));
    EXPECT_EQ(Access::Slot(server_, Key(port)), -1);
    EXPECT_TRUE(SharedBytesOf(World()) == room) << "the room's state changed";
    EXPECT_TRUE(SharedBytesOf(Access::Scratch(server_)) == emptyScratch) << "the stranger's records stayed";
  }
  Access::Step(server_);
  EXPECT_EQ(server_.GetClientInfo().size(), 1u);

  // A join record as late as the server looks still admits, and the whole
  // datagram that carries it is the new client's.
  Access::ProcessUDPPacket(server_, Datagram('h', Joined(StrangerStrokes(kRead), JoinBytes("abc123")), 5200, 1));
  EXPECT_EQ(Access::Slot(server_, Key(5200)), 2);
  std::vector<StateRecords::WhiteboardStroke> strokes;
  World().GetStateBuffer().ReadSection(StateBuffer::WhiteboardStrokes, strokes);
  EXPECT_EQ(strokes.size(), static_cast<size_t>(kRead));
  EXPECT_TRUE(SharedBytesOf(Access::Scratch(server_)) == emptyScratch);
}

// However many strangers' datagrams a step takes, it reads a bounded number
// of their records: past those, a joiner waits for the next step. Datagrams
// that do not hold the join record's type at all are refused unread and
// cost the joiner nothing.
TEST_F(MultiplayerServerTest, AStrangersFloodCostsAStepABoundedNumberOfReads) {
  server_.SetAccessCode("abc123");
  const std::vector<uint8_t> joiner = Joined(StrangerStrokes(2), JoinBytes("abc123"));
  const std::vector<uint8_t> withoutJoin = StrangerStrokes(30);
  const std::vector<uint8_t> wrongCode = Joined(StrangerStrokes(30), JoinBytes("zzzzzz"));
  for (uint32_t i = 0; i < 200; ++i) {
    Access::ProcessUDPPacket(server_, Datagram('h', withoutJoin, static_cast<uint16_t>(6000 + i), 1));
  }
  Access::ProcessUDPPacket(server_, Datagram('h', joiner, 5001, 1));
  EXPECT_EQ(Access::Slot(server_, Key(5001)), 1) << "the flood without join records read nothing";

  Access::Step(server_);
  for (uint32_t i = 0; i < 200; ++i) {
    Access::ProcessUDPPacket(server_, Datagram('h', wrongCode, static_cast<uint16_t>(6000 + i), 2));
  }
  Access::ProcessUDPPacket(server_, Datagram('h', joiner, 5002, 1));
  EXPECT_EQ(Access::Slot(server_, Key(5002)), -1) << "the step's reads were spent";
  Access::Step(server_);
  Access::ProcessUDPPacket(server_, Datagram('h', joiner, 5002, 2));
  EXPECT_EQ(Access::Slot(server_, Key(5002)), 2);
}

// Every line a peer can make the server log is counted and logged at most
// once a second with the count: records the server refuses (an unknown
// type, a list of the wrong length, an oversized voice) from a client or a
// stranger, strangers without the code, and joins to a full room.
TEST_F(MultiplayerServerTest, PeerCausedLogLinesAreCountedAndRateLimited) {
  server_.SetAccessCode("abc123");
  Access::ProcessUDPPacket(server_, Datagram('h', JoinBytes("abc123"), 5001, 1));
  const uint64_t dropped = server_.GetDroppedInputCount();
  const std::vector<uint8_t> unknown = Bytes().U32(0xDEAD).U32(1).Get();
  uint32_t sequence = 1;
  for (int i = 0; i < 50; ++i) {
    for (const std::vector<uint8_t>& refused : {unknown, NinePlanes(), OversizedVoice(1)}) {
      Access::ProcessUDPPacket(server_, Datagram('h', refused, 5001, ++sequence));
    }
    Access::ProcessUDPPacket(server_, Datagram('h', Joined(unknown, JoinBytes("abc123")), 5500, 1));
    Access::ProcessUDPPacket(server_, Datagram('h', Joined(NinePlanes(), JoinBytes("abc124")), 5501, 1));
    Access::Step(server_);
  }
  // Each refused record counts, and each refused stranger.
  EXPECT_EQ(server_.GetDroppedInputCount(), dropped + 50 * 3 + 50 * 4);
  for (uint16_t port = 6000; port < 6030; ++port) {
    Access::ProcessUDPPacket(server_, Datagram('h', JoinBytes("abc123"), port, 1));
  }
  ASSERT_EQ(server_.GetClientInfo().size(), 31u);
  for (uint16_t port = 7000; port < 7050; ++port) {
    Access::ProcessUDPPacket(server_, Datagram('h', JoinBytes("abc123"), port, 1));
  }
  EXPECT_TRUE(log_.Contains("S: Could not connect client, all slots full: IP: 10.0.0.1 Port: 7000"));
  int peerLines = 0;
  for (const std::string& call : log_.Calls()) {
    for (const char* text : {"Unknown state processor type", "planes refused", "audio buffer of",
                             "without the room's access code", "all slots full"}) {
      peerLines += call.find(text) != std::string::npos;
    }
  }
  // One line for the refused input, one for the refused joins, and one more
  // each for a run that crossed into another second.
  EXPECT_LE(peerLines, 4) << log_.Text();
}

// One machine on many ports takes only its share of an open room: the
// others still get in. A room with a code trusts the code instead.
TEST_F(MultiplayerServerTest, OneAddressHoldsAtMostItsShareOfAnOpenRoom) {
  ASSERT_EQ(server_.GetSlotsPerAddress(), MultiplayerServer::kDefaultSlotsPerAddress);
  for (uint16_t port = 6000; port < 6040; ++port) Join(port);
  EXPECT_EQ(server_.GetClientInfo().size(), static_cast<size_t>(MultiplayerServer::kDefaultSlotsPerAddress));
  EXPECT_EQ(Access::Slot(server_, Key(6040 - 1)), -1);
  EXPECT_TRUE(log_.Contains("its address holds its share of the slots: IP: 10.0.0.1"));
  for (uint32_t other = 1; other <= 27; ++other) Join(5000, kAddress + other);
  EXPECT_EQ(server_.GetClientInfo().size(), 31u) << "every other address got in";

  MultiplayerServer coded;
  coded.SetClock([this] { return now_; });
  Access::SetSink(coded, [](const Network::Packet&) {});
  coded.SetAccessCode("abc123");
  for (uint16_t port = 6000; port < 6010; ++port) {
    Access::ProcessUDPPacket(coded, Datagram('h', JoinBytes("abc123"), port, 1));
  }
  EXPECT_EQ(coded.GetClientInfo().size(), 10u);

  MultiplayerServer unlimited;
  unlimited.SetClock([this] { return now_; });
  Access::SetSink(unlimited, [](const Network::Packet&) {});
  unlimited.SetSlotsPerAddress(0);
  for (uint16_t port = 6000; port < 6040; ++port) {
    Access::ProcessUDPPacket(unlimited, Datagram('d', {}, port));
  }
  EXPECT_EQ(unlimited.GetClientInfo().size(), 31u);
}

TEST_F(MultiplayerServerTest, RecordsForAnotherSlotAreDroppedAndTheirNeighboursApplied) {
  Join(5001);  // slot 1
  Join(5002);  // slot 2
  Bytes payload;
  const std::vector<uint8_t> forged = HeadRecord(2, 7.0f);
  const std::vector<uint8_t> own = HeadRecord(1, 3.0f);
  payload.Raw(forged.data(), forged.size()).Raw(own.data(), own.size());
  const uint64_t dropped = server_.GetDroppedInputCount();
  Access::ProcessUDPPacket(server_, Datagram('h', payload.Get(), 5001, 1));
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 2 * 64), 0.0f);
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 1 * 64), 3.0f);
  EXPECT_EQ(server_.GetDroppedInputCount(), dropped + 1);
  // A record cut short costs its datagram only; the server goes on.
  Access::ProcessUDPPacket(server_, Datagram('h', {0xCC, 0, 0, 0, 1}, 5001, 2));
  Access::ProcessUDPPacket(server_, Datagram('h', HeadRecord(1, 5.0f), 5001, 3));
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 5.0f);
}

TEST_F(MultiplayerServerTest, AKeepAliveIsAnsweredWithAGrowingSequence) {
  Join(5001);
  Join(5001);
  const std::vector<Sent> replies = Take('d', 5001);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].header.sequence, replies[0].header.sequence + 1);
  EXPECT_EQ(replies[1].header.clientSlots, 0b10u);
}

TEST_F(MultiplayerServerTest, SnapshotBasesFollowEachClientsOwnAcknowledgements) {
  Join(5001);
  Join(5002);
  // Never acknowledged: full snapshots with base 0.
  for (int i = 0; i < 3; ++i) Access::Step(server_);
  EXPECT_EQ(BaseOf(NewestSnapshot(5001)), 0u);
  // Client 2 acknowledges its newest snapshot; client 1's base stays.
  const uint32_t acked = NewestSnapshot(5002).header.sequence;
  Access::ProcessUDPPacket(server_, Datagram('h', {}, 5002, 10, acked));
  EXPECT_EQ(Access::AcknowledgedState(server_, Key(5001)), 0u);
  const uint32_t state = Access::AcknowledgedState(server_, Key(5002));
  EXPECT_EQ(state, 2u);
  // The same sequence from client 1 names its own datagram, not client 2's.
  Access::ProcessUDPPacket(server_, Datagram('h', {}, 5001, 10, acked));
  EXPECT_EQ(Access::AcknowledgedState(server_, Key(5002)), state);
  Clear();
  Access::Step(server_);
  EXPECT_EQ(BaseOf(NewestSnapshot(5002)), state);
}

TEST_F(MultiplayerServerTest, ABaseThirtyOneStepsOldIsUsedAndThirtyTwoIsNot) {
  Join(5001);
  Access::Step(server_);  // counter 0 can never be a base: 0 means none
  Clear();
  Access::Step(server_);
  const uint32_t acknowledgedCounter = Access::StateCounter(server_) - 1;
  // A client acknowledges a fragmented snapshot by the datagram that
  // completed it, which need not be the first.
  const std::vector<Sent> full = Take('g', 5001);
  ASSERT_GT(full.size(), 1u);
  Access::ProcessUDPPacket(server_, Datagram('h', {}, 5001, 1, full.back().header.sequence));
  ASSERT_EQ(Access::AcknowledgedState(server_, Key(5001)), acknowledgedCounter);
  while (Access::StateCounter(server_) - acknowledgedCounter < 31) Access::Step(server_);
  Clear();
  Access::Step(server_);
  EXPECT_EQ(BaseOf(NewestSnapshot(5001)), acknowledgedCounter) << "31 steps back";
  Clear();
  Access::Step(server_);
  EXPECT_EQ(BaseOf(NewestSnapshot(5001)), 0u) << "32 steps back";
}

// A room too large to send every step (here 2.7 MB, about 2000 datagrams):
// its full snapshot goes to a joiner once, again only when the first cannot
// have come through at 40 datagrams a step, and stays the joiner's delta
// base however long its acknowledgement took, for as long as any base may.
TEST_F(MultiplayerServerTest, ALargeFullSnapshotIsPacedAndStaysTheBaseOnceAcknowledged) {
  World().GetStateBuffer().SetMaskTexelByID(StateBuffer::MaskIdTexelPairs,
                                            std::vector<StateRecords::MaskTexel>(450'000, {7, 9}));
  Join(5001);
  const auto stepsUntilSnapshot = [&] {
    Clear();
    for (int steps = 1; steps <= 200; ++steps) {
      Access::Step(server_);
      if (!Take('g', 5001).empty()) return steps;
    }
    return 0;
  };
  Access::Step(server_);
  const std::vector<Sent> first = Take('g', 5001);
  ASSERT_GT(first.size(), 1900u);
  EXPECT_EQ(BaseOf(first[0]), 0u);
  const uint32_t interval = static_cast<uint32_t>(first.size() / 40);
  EXPECT_EQ(stepsUntilSnapshot(), static_cast<int>(interval)) << "the next copy waits";
  const uint32_t state = Access::StateCounter(server_) - 1;
  const std::vector<Sent> again = Take('g', 5001);
  EXPECT_EQ(BaseOf(again[0]), 0u);
  // Acknowledged 40 steps on, beyond the history's 32.
  for (int i = 0; i < 40; ++i) Access::Step(server_);
  Access::ProcessUDPPacket(server_, Datagram('h', {}, 5001, 1, again.back().header.sequence));
  ASSERT_EQ(Access::AcknowledgedState(server_, Key(5001)), state);
  EXPECT_EQ(stepsUntilSnapshot(), 1);
  const std::vector<Sent> delta = Take('g', 5001);
  ASSERT_EQ(delta.size(), 1u) << "a delta of an unchanged room";
  EXPECT_EQ(BaseOf(delta[0]), state);
  // A client that acknowledges nothing later (it restarted on the same
  // port and holds nothing) gets deltas against it for as long as any base
  // serves, then the whole room again.
  for (int i = 1; i < 32; ++i) {
    Clear();
    Access::Step(server_);
    ASSERT_EQ(BaseOf(NewestSnapshot(5001)), state) << i << " steps after the acknowledgement";
  }
  Clear();
  Access::Step(server_);
  EXPECT_EQ(BaseOf(NewestSnapshot(5001)), 0u);
  EXPECT_GT(Take('g', 5001).size(), 1900u);
}

TEST_F(MultiplayerServerTest, LargeSnapshotsAreCutIntoGroupsWithTheirPrefix) {
  Join(5001);
  Access::Step(server_);
  Clear();
  // A full snapshot of the default world is larger than one datagram.
  Access::Step(server_);
  const std::vector<Sent> snapshots = Take('g', 5001);
  ASSERT_GT(snapshots.size(), 1u);
  for (size_t i = 0; i < snapshots.size(); ++i) {
    EXPECT_EQ(snapshots[i].header.groupID, i);
    EXPECT_EQ(snapshots[i].header.groupSize, snapshots.size());
    EXPECT_EQ(snapshots[i].header.sequence, snapshots[0].header.sequence + i);
    EXPECT_LE(snapshots[i].bytes.size(), W::kDatagramBytes);
    // Every fragment repeats slot and snapshot id.
    EXPECT_EQ(std::memcmp(snapshots[i].bytes.data() + W::kHeadBytes,
                          snapshots[0].bytes.data() + W::kHeadBytes, 8), 0);
  }
  // A delta of an unchanged world fits one datagram.
  Access::ProcessUDPPacket(server_, Datagram('h', {}, 5001, 1, snapshots[0].header.sequence));
  Clear();
  Access::Step(server_);
  const std::vector<Sent> delta = Take('g', 5001);
  ASSERT_EQ(delta.size(), 1u);
  EXPECT_EQ(delta[0].header.groupSize, 1);
  EXPECT_NE(BaseOf(delta[0]), 0u);
}

TEST_F(MultiplayerServerTest, VoicesAreRelayedPerSlotWithOneSequencePerStep) {
  server_.SetRelayUnchangedVoice(true);
  Join(5001);
  Join(5002);
  Access::Step(server_);
  for (uint16_t port : {5001, 5002}) {
    const std::vector<Sent> voices = Take('h', port);
    // Three messages (slot 0 and both clients) of three datagrams each.
    ASSERT_EQ(voices.size(), 9u);
    for (const Sent& voice : voices) EXPECT_EQ(voice.header.sequence, voices[0].header.sequence);
  }
  // Relaying only what changed: a second step with the same voices sends none.
  server_.SetRelayUnchangedVoice(false);
  Clear();
  Access::Step(server_);
  Clear();
  Access::Step(server_);
  EXPECT_TRUE(Take('h', 5001).empty());
  Bytes voice;
  voice.U32(IStateProcessor::UserAudioBuffer).U32(2).F64(12.5).U32(4).U32(0x01020304);
  Access::ProcessUDPPacket(server_, Datagram('h', voice.Get(), 5002, 5));
  Access::Step(server_);
  EXPECT_EQ(Take('h', 5001).size(), 3u) << "slot 2 spoke";
}

TEST_F(MultiplayerServerTest, AFragmentGroupIsAppliedOnceWhenComplete) {
  Join(5001);
  const std::vector<uint8_t> record = HeadRecord(1, 9.0f);
  // The record's body in two fragments; each repeats the state type.
  const std::vector<uint8_t> body(record.begin() + 4, record.end());
  std::vector<uint8_t> first(record.begin(), record.begin() + 4);
  first.insert(first.end(), body.begin(), body.begin() + 30);
  std::vector<uint8_t> second(record.begin(), record.begin() + 4);
  second.insert(second.end(), body.begin() + 30, body.end());
  Access::ProcessUDPPacket(server_, Datagram('h', first, 5001, 7, 0, 0, 0, 2));
  // Another sequence's fragment discards the incomplete group.
  Access::ProcessUDPPacket(server_, Datagram('h', second, 5001, 8, 0, 0, 1, 2));
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 0.0f);
  Access::ProcessUDPPacket(server_, Datagram('h', first, 5001, 8, 0, 0, 0, 2));
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 9.0f);
}

TEST_F(MultiplayerServerTest, SpinTurnsTheWorldAboutItsOwnOrigin) {
  glm::mat4 world(1.0f);
  world[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
  World().SetField(R::ProjectTransformation, world);
  World().SetField<uint8_t>(R::SpinData, 1);
  for (int i = 0; i < 100; ++i) Access::Step(server_);
  const glm::mat4 turned = World().GetField<glm::mat4>(R::ProjectTransformation);
  EXPECT_NEAR(turned[0][0], std::cos(-1.0f), 1e-4);
  EXPECT_NEAR(turned[0][1], std::sin(-1.0f), 1e-4);
  EXPECT_NEAR(turned[3][0], 1.0f, 1e-5);
  EXPECT_NEAR(turned[3][2], 3.0f, 1e-5);
}

// With thirty users in a room, a line about refused input must say whose it
// was: the reader's own refusals, a record cut short and an item of an
// unknown type, over UDP and over a slot's TCP port.
TEST_F(MultiplayerServerTest, TheLineAboutRefusedInputNamesItsSender) {
  struct Case {
    const char* what;
    std::function<void(MultiplayerServer&)> send;
    std::string reason;
    std::string sender;
  };
  const std::string udpSender = " from IP: 10.0.0.1 Port: 5002";
  const std::vector<Case> cases = {
      {"a record cut short", [](MultiplayerServer& server) {
         Access::ProcessUDPPacket(server, Datagram('h', {0xCE, 0, 0, 0, 1}, 5002, 1));
       }, "(IO Error. Failed on ReadInt", udpSender},
      {"an item of an unknown type", [](MultiplayerServer& server) {
         Access::ProcessUDPPacket(server, Datagram('h', Bytes().U32(0xDEAD).Get(), 5002, 1));
       }, "(Unknown state processor type)", udpSender},
      {"a fragment outside its group", [](MultiplayerServer& server) {
         Access::ProcessUDPPacket(server, Datagram('h', HeadRecord(2, 1.0f), 5002, 1, 0, 0, 3, 2));
       }, "(record fragment outside its group)", udpSender},
      {"a TCP message of a lying size", [](MultiplayerServer& server) {
         const uint64_t size = 3;
         Network::Packet chunk(&size, sizeof size);
         chunk.SetEndpoint(40002, kAddress);
         Access::ProcessTCPPacket(server, chunk, 2);
       }, "(TCP message size out of range)", " from IP: 10.0.0.1 Port: 40002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A server of its own each: its log lines are held back for a second.
    MultiplayerServer server;
    Access::SetSink(server, [](const Network::Packet&) {});
    Access::ProcessUDPPacket(server, Datagram('d', {}, 5001));
    Access::ProcessUDPPacket(server, Datagram('d', {}, 5002));
    testing_support::LogCapture log;
    c.send(server);
    EXPECT_EQ(server.GetDroppedInputCount(), 1u);
    const std::string text = log.Text();
    const size_t at = text.find(c.reason);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_TRUE(line.size() > c.sender.size() &&
                line.compare(line.size() - c.sender.size(), c.sender.size(), c.sender) == 0)
        << line;
  }
}

TEST_F(MultiplayerServerTest, TCPMessagesComeOnlyFromTheSlotHolderAndMayBeCut) {
  Join(5001);
  Bytes message;
  const std::vector<uint8_t> record = HeadRecord(1, 4.0f);
  const uint64_t size = 8 + record.size();
  message.Raw(&size, 8).Raw(record.data(), record.size());
  const std::vector<uint8_t>& bytes = message.Get();
  Network::Packet stranger(bytes.data(), bytes.size());
  stranger.SetEndpoint(40000, 0x0A000002);
  Access::ProcessTCPPacket(server_, stranger, 1);
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 0.0f);
  Network::Packet head(bytes.data(), 20);
  head.SetEndpoint(40000, kAddress);
  Network::Packet tail(bytes.data() + 20, bytes.size() - 20);
  tail.SetEndpoint(40000, kAddress);
  Access::ProcessTCPPacket(server_, head, 1);
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 0.0f);
  Access::ProcessTCPPacket(server_, tail, 1);
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 4.0f);
}

}  // namespace

namespace {

// A section record over TCP that would grow the room's state past what a
// user can join is refused and named, the room keeping what it held;
// records of other kinds and sections that fit still apply.
TEST_F(MultiplayerServerTest, ASectionRecordTheRoomCouldNotSendIsRefused) {
  Join(5001);
  // 30 MB of mask texels in the room already.
  World().GetStateBuffer().SetMaskTexelByID(StateBuffer::MaskIdTexelPairs,
                                            std::vector<StateRecords::MaskTexel>(5'000'000, {7, 9}));
  const uint64_t before = World().GetStateBuffer().GetSectionLength(StateBuffer::MaskIdTexelPairs);
  const auto sendOverTCP = [&](const std::vector<uint8_t>& record) {
    Bytes message;
    const uint64_t size = 8 + record.size();
    message.Raw(&size, 8).Raw(record.data(), record.size());
    const std::vector<uint8_t>& bytes = message.Get();
    for (size_t at = 0; at < bytes.size(); at += 32768) {
      Network::Packet chunk(bytes.data() + at, std::min<size_t>(32768, bytes.size() - at));
      chunk.SetEndpoint(40000, kAddress);
      Access::ProcessTCPPacket(server_, chunk, 1);
    }
  };
  const auto colours = [](uint32_t count) {
    Bytes record;
    record.U32(IStateProcessor::TransferFunctionColors).U32(count);
    for (uint32_t i = 0; i < count; ++i) {
      const float values[4] = {0.5f, 1.0f, 0.0f, 0.0f};
      record.Raw(values, sizeof values);
    }
    return record.Get();
  };
  const uint64_t dropped = server_.GetDroppedInputCount();
  sendOverTCP(colours(300'000));  // 4.8 MB more
  EXPECT_EQ(World().GetStateBuffer().GetSectionLength(StateBuffer::TransferFunctionColors), 4u);
  EXPECT_EQ(World().GetStateBuffer().GetSectionLength(StateBuffer::MaskIdTexelPairs), before);
  EXPECT_GT(server_.GetDroppedInputCount(), dropped);
  EXPECT_TRUE(log_.Contains("section record refused: the room's state would pass the 32 MiB a user can join"))
      << log_.Text();
  sendOverTCP(colours(2));
  EXPECT_EQ(World().GetStateBuffer().GetSectionLength(StateBuffer::TransferFunctionColors), 4u + 2 * 16);
  sendOverTCP(HeadRecord(1, 4.0f));
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 4.0f);
}

TEST_F(MultiplayerServerTest, IncompleteFragmentGroupsHoldBoundedMemory) {
  Join(5001);
  const uint64_t dropped = server_.GetDroppedInputCount();
  std::vector<uint8_t> payload(1366 - 4, 0xAB);
  // Groups that never complete, one per state type, 1400 bytes a fragment:
  // the client's store is dropped once it passes its bound.
  for (uint32_t type = 201; type <= 268; ++type) {
    Bytes head;
    head.U32(type).Raw(payload.data(), payload.size());
    for (uint16_t id = 0; id < 200; ++id) {
      Access::ProcessUDPPacket(server_, Datagram('h', head.Get(), 5001, type, 0, 0, id, 6000));
    }
  }
  EXPECT_GT(server_.GetDroppedInputCount(), dropped);
  // The server goes on: a whole record still applies.
  Access::ProcessUDPPacket(server_, Datagram('h', HeadRecord(1, 2.0f), 5001, 9999));
  EXPECT_EQ(World().GetField<float>(R::HeadTransform + 64), 2.0f);
}

}  // namespace
