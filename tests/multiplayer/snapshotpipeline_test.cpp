// The session server's snapshots carried to a real client over a simulated
// network that loses, delays, reorders and repeats datagrams both ways,
// without sockets: whatever arrives, every snapshot the client takes must
// be exactly the state the server sent under that id. A delta applied to
// any other base than its own would show here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayerservertestaccess.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "statesync/globalstaterecord.h"

namespace {

namespace W = MultiplayerWire;
using R = StateSync::GlobalStateRecord;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kServerPort = 80;
constexpr uint16_t kClientPort = 5001;

struct Picture {
  std::vector<uint8_t> record;
  std::vector<uint8_t> buffer;
};

std::vector<uint8_t> Serialised(const StateBuffer& buffer) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(file);
  NQSerialisation::WriteStateBuffer(s, buffer);
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
  return std::vector<uint8_t>(bytes, bytes + file.GetSize());
}

Picture PictureOf(const StateSync::WorldState& world) {
  const auto* record = static_cast<const uint8_t*>(world.GlobalBytes());
  return {std::vector<uint8_t>(record, record + R::kSize), Serialised(world.GetStateBuffer())};
}

// A datagram on its way, and the step at which it arrives.
struct InFlight {
  Network::Packet packet;
  int arrives;
};

class SnapshotPipelineTest : public testing::Test {
 protected:
  void SetUp() override {
    world_.ResetToDefaults();
    client_.SetSettingSource({[](const char*) { return 0; }, [](const char*) { return std::string("u"); }});
    MultiplayerClient::Endpoints endpoints;
    endpoints.localUDPPort = 0;
    endpoints.serverUDPPort = kServerPort;
    // Slot ports lead nowhere on loopback: the test needs no network.
    endpoints.serverTCPBasePort = 1;
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    client_.SetEndpoints(endpoints);
    client_.SetWallClock([] { return int64_t{0}; });
    client_.Init();
    ServerInfo server;
    server.address = kLoopback;
    client_.Connect(server, "");
    server_.SetClock([] { return int64_t{1000}; });
    MultiplayerServerTestAccess::SetSink(server_, [this](const Network::Packet& packet) {
      Network::Packet toClient(packet.GetData(), packet.GetSize());
      toClient.SetEndpoint(kServerPort, kLoopback);
      sent_.push_back(toClient);
    });
    ToServer(W::kKeepAlive);
  }

  // A datagram from the client with its present acknowledgements.
  void ToServer(W::PacketType type) {
    UDPPacketHeader header = MultiplayerClientTestAccess::NewHeader(client_, type);
    std::vector<uint8_t> bytes(W::kHeadBytes);
    ConstructPacketBody(bytes, header);
    Network::Packet packet(bytes.data(), bytes.size());
    packet.SetEndpoint(kClientPort, kLoopback);
    MultiplayerServerTestAccess::ProcessUDPPacket(server_, packet);
  }

  // Changes the room a little, as its users do between steps.
  void ChangeRoom(std::mt19937& random, int step) {
    StateSync::WorldState& world = MultiplayerServerTestAccess::World(server_);
    world.SetField(R::ShaderVariant, int32_t{step});
    world.SetField(R::HeadTransform + 64 * (random() % 32), glm::mat4(static_cast<float>(step)));
    StateBuffer& sections = world.GetStateBuffer();
    if (random() % 3 == 0) sections.SetString(StateBuffer::OpenedProject, std::string(random() % 2000, 'p'));
    if (random() % 4 == 0) {
      std::vector<std::string> names(32);
      names[random() % 32] = std::string(random() % 40, 'n');
      sections.SetStringList(StateBuffer::UserNames, names);
    }
    StateRecords::WhiteboardStroke stroke;
    stroke.first = glm::ivec2(step, 0);
    sections.SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes,
                                  std::vector<StateRecords::WhiteboardStroke>(random() % 3, stroke));
  }

  StateSync::WorldState world_;
  MultiplayerClient client_{&world_};
  MultiplayerServer server_;
  std::vector<Network::Packet> sent_;
};

TEST_F(SnapshotPipelineTest, EverySnapshotTakenThroughLossDelayReorderAndRepeatsIsTheOneSent) {
  std::mt19937 random(20270102);
  std::map<uint32_t, Picture> sentStates;
  std::vector<InFlight> wire;
  size_t checked = 0;
  for (int step = 0; step < 400; ++step) {
    ChangeRoom(random, step);
    // What this step's snapshot carries: the world as it is, stamped with
    // the step's counter and the number of users.
    const uint32_t counter = MultiplayerServerTestAccess::StateCounter(server_);
    Picture picture = PictureOf(MultiplayerServerTestAccess::World(server_));
    const uint32_t users = 1;
    std::memcpy(picture.record.data() + R::word0, &counter, sizeof counter);
    std::memcpy(picture.record.data() + R::word1, &users, sizeof users);
    sentStates[counter] = picture;
    sent_.clear();
    MultiplayerServerTestAccess::Step(server_);
    for (const Network::Packet& packet : sent_) {
      if (random() % 10 == 0) continue;  // lost
      const int copies = random() % 20 == 0 ? 2 : 1;
      for (int copy = 0; copy < copies; ++copy) {
        wire.push_back({packet, step + static_cast<int>(random() % 3)});
      }
    }
    std::shuffle(wire.begin(), wire.end(), random);
    for (auto it = wire.begin(); it != wire.end();) {
      if (it->arrives > step) {
        ++it;
        continue;
      }
      const uint32_t before = MultiplayerClientTestAccess::LastSnapshotId(client_);
      // Each datagram in an update of its own: no events carried over.
      MultiplayerClientTestAccess::StartUpdate(client_);
      MultiplayerClientTestAccess::ProcessUDPPacket(client_, it->packet);
      it = wire.erase(it);
      const uint32_t taken = MultiplayerClientTestAccess::LastSnapshotId(client_);
      if (taken == before) continue;
      ASSERT_EQ(sentStates.count(taken), 1u) << "snapshot " << taken;
      const Picture now = PictureOf(world_);
      ASSERT_EQ(now.record, sentStates[taken].record) << "the record of snapshot " << taken;
      ASSERT_EQ(now.buffer, sentStates[taken].buffer) << "the sections of snapshot " << taken;
      ++checked;
    }
    if (random() % 5 != 0) ToServer(W::kRecords);  // the client's datagram of this frame
  }
  const MultiplayerServer::StepStats stats = server_.GetStepStats();
  EXPECT_GT(stats.deltaSnapshots, 100u) << "deltas were sent and taken, not only whole snapshots";
  EXPECT_GT(checked, 200u);
}

}  // namespace
