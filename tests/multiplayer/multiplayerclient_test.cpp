/*
 * Drives the multiplayer client without a network. Datagrams are built in memory and handed to the
 * client's packet handlers through a test access class; what the client would send is read from
 * its outgoing queue and from the datagram it is still filling. Snapshots of type 'g' give the
 * client its slot and replace the world state, datagrams of type 'h' carry single records, and the
 * setters write the world directly or queue records, depending on the session. Time moves only as
 * the tests say: frame time through Update, silence through a clock the fixture holds.
 */
#include "multiplayer/multiplayerclient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "network/droppedinput.h"
#include "multiplayer/multiplayertestpackets.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

using namespace multiplayer_test;
using Access = MultiplayerClientTestAccess;
using R = StateSync::GlobalStateRecord;

uint32_t U32At(const uint8_t* bytes, size_t offset) {
  uint32_t value = 0;
  // Copied rather than cast, because fields after the 34-byte head lie at offsets such as 34 and
  // 38, which are not aligned for a 32-bit read.
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Puts `client` in a room of the test server; no local TCP port is bound
// and slot ports lead nowhere, so no network is needed.
void JoinTestRoom(MultiplayerClient& client) {
  // Endpoints go in before Init, as in the fixture's SetUp. This free function serves the tests
  // that make a client and a world of their own for each row.
  client.SetEndpoints({.localUDPPort = 0,
                       .serverUDPPort = kServerPort,
                       .serverTCPBasePort = 1,
                       .clientTCPFirstPort = 0,
                       .clientTCPLastPort = 0});
  client.Init();
  ServerInfo server;
  server.address = kServerAddress;
  client.Connect(server, "");
}

uint16_t U16At(const uint8_t* bytes, size_t offset) {
  uint16_t value = 0;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Holds one client with the world state it writes to. The order of the members matters: the
// redirected folders, fresh settings and log capture are built before the client and destroyed
// after it, and the world comes before the client that keeps its address.
class MultiplayerClientTest : public testing::Test {
 protected:
  // Prepares the client but leaves it unconnected, since several tests look at it offline or
  // connect it in their own way.
  void SetUp() override {
    UseTestAvatar();
    world_.ResetToDefaults();
    MultiplayerClient::Endpoints endpoints;
    // With port 0 the system picks a free UDP port, so tests running side by side do not collide.
    endpoints.localUDPPort = 0;
    endpoints.serverUDPPort = kServerPort;
    // No local TCP port is bound and slot ports lead nowhere: the unit
    // tests need no network.
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    endpoints.serverTCPBasePort = 1;
    client_.SetEndpoints(endpoints);
    // The lambda reads the member at each call, so a test lets time pass just by adding to now_.
    client_.SetWallClock([this] { return now_; });
    // Taken after the reset, so a test can tell an untouched world from one that a datagram
    // changed.
    defaultVariant_ = WorldVariant();
  }

  // Starts a session with a server named "Room", the name the log lines are checked for. Some
  // tests call it again to begin a second session on the same client.
  void ConnectClient() {
    client_.Init();
    ServerInfo server;
    server.address = kServerAddress;
    server.name = "Room";
    client_.Connect(server, "");
  }

  void Feed(const Head& head, const std::vector<uint8_t>& payload) {
    // The packet carries the address and port of the server the client connected to; anything else
    // would be ignored as a stranger's.
    Access::ProcessUDPPacket(client_, FromServer(Datagram(head, payload)));
  }

  // A full snapshot of a default world whose shader variant is `variant`.
  std::vector<uint8_t> FullSnapshot(uint32_t slot, uint32_t id, int32_t variant) {
    StateSync::WorldState state;
    state.ResetToDefaults();
    state.SetField(R::ShaderVariant, variant);
    // Base 0 marks the payload as whole, so it holds the full record and buffer and needs no
    // earlier snapshot.
    return SnapshotPayload(slot, id, 0, StateRecordOf(state), BufferOf(state));
  }

  int32_t WorldVariant() const { return world_.GetField<int32_t>(R::ShaderVariant); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  StateSync::WorldState world_;
  MultiplayerClient client_{&world_};
  // In whole seconds; the silence test moves it by 5 and then by 1.
  int64_t now_ = 1000000;
  int32_t defaultVariant_ = 0;
};

TEST_F(MultiplayerClientTest, HeadersAcknowledgeTheLast33SequencesAsABitfield) {
  ConnectClient();
  // Bit 0 stands for the sequence just below the highest. With 13 as the highest, 12 is missing,
  // 11 sets bit 1 and 10 sets bit 2, which gives 0x6.
  Access::Received(client_) = {10, 11, 13};
  Access::HighestReceived(client_) = 13;
  const UDPPacketHeader header = Access::NewHeader(client_, MultiplayerWire::kKeepAlive);
  EXPECT_EQ(header.ack, 13u);
  EXPECT_EQ(header.ackBitfield, 0x6u);
  EXPECT_EQ(header.groupSize, 1);
  std::vector<uint8_t> datagram(MultiplayerWire::kHeadBytes);
  UDPPacketHeader copy = header;
  ConstructPacketBody(datagram, copy);
  EXPECT_EQ(datagram.size(), 34u) << "'d' and 'e' carry magic and header only";
}

TEST_F(MultiplayerClientTest, A3000ByteRecordGoesAsThreeFragmentsOfOneSequence) {
  ConnectClient();
  // Begins a datagram on purpose, so the test sees the large record push this one out first and
  // not overtake it.
  client_.UpdateShaderVariant(1);
  const std::string text(2992, 'x');  // 4 + 4 + 2992 = 3000 bytes of record
  client_.UpdateShaderUniforms(text);
  const auto& out = Access::Outgoing(client_);
  ASSERT_EQ(out.size(), 4u) << "the previous datagram, then three fragments";
  // Byte 4 of the head holds the sequence, byte 16 the packet type, byte 30 the fragment's number
  // and byte 32 the size of its group.
  const uint32_t sequence = U32At(out[1].GetData(), 4);
  std::vector<uint8_t> joined;
  for (uint16_t id = 0; id < 3; ++id) {
    const Network::Packet& fragment = out[1 + id];
    EXPECT_EQ(fragment.GetData()[16], 'h');
    EXPECT_EQ(U32At(fragment.GetData(), 4), sequence);
    EXPECT_EQ(U16At(fragment.GetData(), 30), id);
    EXPECT_EQ(U16At(fragment.GetData(), 32), 3);
    EXPECT_EQ(U32At(fragment.GetData(), 34), 502u) << "each fragment repeats the state type";
    // In fragment 0 the type at 34 is the record's own and belongs to the joined bytes. In the
    // others it is a repeated copy, so joining starts four bytes later; keeping it would give 3008
    // bytes instead of 3000.
    const size_t from = id == 0 ? 34 : 38;
    joined.insert(joined.end(), fragment.GetData() + from, fragment.GetData() + fragment.GetSize());
  }
  ASSERT_EQ(joined.size(), 3000u);
  // The joined record is its type, the length of the text at byte 4, then the text.
  EXPECT_EQ(U32At(joined.data(), 4), 2992u);
  client_.UpdateShaderVariant(2);
  // The next datagram takes the very next number, so the three fragments used up one sequence
  // between them.
  EXPECT_EQ(U32At(Access::CurrentDatagram(client_).data(), 4), sequence + 1);
}

TEST_F(MultiplayerClientTest, SnapshotFragmentsJoinFromOffset42AndApplyOnceWhenComplete) {
  ConnectClient();
  Head head;
  head.type = 'g';
  // Built as one long datagram first and cut up below. The cuts leave out its 34-byte head,
  // because Feed puts a head of its own before each part.
  const std::vector<uint8_t> message = Datagram(head, FullSnapshot(3, 7, 5));
  // Fragment 0 is the message's head; the others repeat slot and id.
  const size_t firstSize = 1400;
  // A later fragment spends 42 of its 1400 bytes before its data: 34 for the head, 4 for the slot
  // and 4 for the snapshot id.
  const size_t room = 1400 - 42;
  std::vector<std::vector<uint8_t>> parts;
  parts.emplace_back(message.begin() + 34, message.begin() + firstSize);
  for (size_t at = firstSize; at < message.size(); at += room) {
    multiplayer_test::Bytes prefix;
    prefix.Put(uint32_t{3}).Put(uint32_t{7});
    std::vector<uint8_t> part = prefix.Get();
    part.insert(part.end(), message.begin() + at,
                message.begin() + std::min(message.size(), at + room));
    parts.push_back(part);
  }
  // Nine parts mean one of 1400 bytes with its head and eight more of up to 1358 bytes of data
  // each.
  ASSERT_EQ(parts.size(), 9u);
  const auto size = static_cast<uint16_t>(parts.size());
  // The first and last fragments arrive in the middle and fragment 1 completes the group, so
  // neither order nor the last number may be taken as the end.
  std::vector<uint16_t> order = {2, 0, 8, 3, 4, 5, 6, 7, 1};
  for (size_t i = 0; i < order.size(); ++i) {
    Head fragment = head;
    // Each fragment of a snapshot has a sequence of its own, unlike the client's own fragments,
    // which share one. The completing one, ninth in order, has 100 + 8 = 108.
    fragment.sequence = 100 + static_cast<uint32_t>(i);
    fragment.groupID = order[i];
    fragment.groupSize = size;
    // Checked before each feed, so it covers the state after the eight incomplete arrivals.
    EXPECT_EQ(WorldVariant(), defaultVariant_) << "applied before the group was complete";
    Feed(fragment, parts[order[i]]);
  }
  EXPECT_EQ(WorldVariant(), 5);
  EXPECT_EQ(Access::LastSnapshotId(client_), 7u);
  EXPECT_EQ(client_.GetUserId(), 3);
  EXPECT_THAT(Access::Received(client_), testing::ElementsAre(108u))
      << "only the completing datagram is acknowledged";
  EXPECT_EQ(Access::HeldSnapshotGroups(client_), 0u);
  EXPECT_TRUE(client_.GetShowTCPWarning()) << "no TCP listener on the slot's port";
}

TEST_F(MultiplayerClientTest, DeltasApplyOnTheShadowOrAHeldHistoryEntryAndNeverOnAnUnknownBase) {
  ConnectClient();
  Head head;
  head.type = 'g';
  // Six whole snapshots, so that snapshot 1 is no longer the newest but must still be held as a
  // base.
  for (uint32_t id = 1; id <= 6; ++id) {
    head.sequence = id;
    Feed(head, FullSnapshot(3, id, static_cast<int32_t>(id)));
  }
  ASSERT_EQ(WorldVariant(), 6);
  // A delta against snapshot 1, five steps back.
  StateSync::WorldState base;
  // Has to equal snapshot 1 byte for byte, because the patches below are made against this copy
  // and applied to the one the client kept. FullSnapshot builds its state by the same two steps.
  base.ResetToDefaults();
  base.SetField(R::ShaderVariant, int32_t{1});
  StateSync::WorldState next;
  next.ResetToDefaults();
  next.SetField(R::ShaderVariant, int32_t{70});
  // Changes the buffer as well as the record, so both patches of the payload have something to do.
  next.GetStateBuffer().SetString(StateBuffer::OpenedProject, "brain");
  head.sequence = 7;
  Feed(head, SnapshotPayload(3, 7, 1, Patch(StateRecordOf(base), StateRecordOf(next)),
                             Patch(BufferOf(base), BufferOf(next))));
  EXPECT_EQ(WorldVariant(), 70);
  std::string opened;
  world_.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
  EXPECT_EQ(opened, "brain");

  const size_t acknowledged = Access::Received(client_).size();
  head.sequence = 8;
  // Base 99 was never received, so the patches have nothing to apply to. Leaving sequence 8
  // unacknowledged is what tells the sender that this snapshot did not take effect.
  Feed(head, SnapshotPayload(3, 8, 99, Patch(StateRecordOf(base), StateRecordOf(next)),
                             Patch(BufferOf(base), BufferOf(next))));
  EXPECT_EQ(Access::LastSnapshotId(client_), 7u);
  EXPECT_EQ(Access::Received(client_).size(), acknowledged) << "an unknown base is not acknowledged";
  EXPECT_EQ(Access::HighestReceived(client_), 7u);
}

TEST_F(MultiplayerClientTest, StrokesOfASnapshotOvertakenWithinTheFrameAreKept) {
  ConnectClient();
  // The two strokes differ in their first point, which identifies them in the world state at the
  // end.
  StateRecords::WhiteboardStroke first;
  first.first = glm::ivec2(1, 1);
  StateRecords::WhiteboardStroke second;
  second.first = glm::ivec2(2, 2);
  StateSync::WorldState one;
  one.ResetToDefaults();
  one.GetStateBuffer().SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, {first});
  StateSync::WorldState two;
  two.ResetToDefaults();
  two.GetStateBuffer().SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, {second});
  Head head;
  head.type = 'g';
  head.sequence = 1;
  Feed(head, SnapshotPayload(3, 1, 0, StateRecordOf(one), BufferOf(one)));
  // Not the frame's first datagram: the server has emptied its strokes
  // section since snapshot 1, whose strokes nobody has drawn yet.
  head.sequence = 2;
  // Both snapshots arrive without a new update between them, so the first one's stroke has not
  // been shown when the second replaces the section.
  Feed(head, SnapshotPayload(3, 2, 1, Patch(StateRecordOf(one), StateRecordOf(two)),
                             Patch(BufferOf(one), BufferOf(two))));
  std::vector<StateRecords::WhiteboardStroke> strokes;
  world_.GetStateBuffer().ReadSection(StateBuffer::WhiteboardStrokes, strokes);
  ASSERT_EQ(strokes.size(), 2u);
  // The newer snapshot's own strokes come first and those of the overtaken one are added behind
  // them.
  EXPECT_EQ(strokes[0].first, glm::ivec2(2, 2));
  EXPECT_EQ(strokes[1].first, glm::ivec2(1, 1));
}

// The same for the mask strokes, kept in painting order, and for the
// drawing events, one a slot, which the newer snapshot's own event of that
// slot replaces.
TEST_F(MultiplayerClientTest, MaskStrokesAndDrawingEventsOfAnOvertakenSnapshotAreKept) {
  ConnectClient();
  StateRecords::MaskStroke older;
  // The flags only serve as marks here, to tell the two strokes apart after the merge.
  older.flags = 1;
  StateRecords::MaskStroke newer;
  newer.flags = 2;
  // One node for each user slot, with the slot as index; an action of 0 means no event. Slot 4 has
  // an event only in the first snapshot, slot 5 has one in both and slot 6 in neither, which
  // covers the ways of merging.
  std::vector<StateRecords::DrawingNode> firstNodes(StateBuffer::kUserSlots);
  firstNodes[4].action = 1;
  firstNodes[4].strokeID = 40;
  firstNodes[5].action = 1;
  firstNodes[5].strokeID = 50;
  std::vector<StateRecords::DrawingNode> secondNodes(StateBuffer::kUserSlots);
  secondNodes[5].action = 1;
  secondNodes[5].strokeID = 51;
  StateSync::WorldState one;
  one.ResetToDefaults();
  one.GetStateBuffer().SetMaskStrokes(StateBuffer::MaskStrokes, {older});
  one.GetStateBuffer().SetDrawingPoints(StateBuffer::DrawingPoints, firstNodes);
  StateSync::WorldState two;
  two.ResetToDefaults();
  two.GetStateBuffer().SetMaskStrokes(StateBuffer::MaskStrokes, {newer});
  two.GetStateBuffer().SetDrawingPoints(StateBuffer::DrawingPoints, secondNodes);
  Head head;
  head.type = 'g';
  head.sequence = 1;
  Feed(head, SnapshotPayload(3, 1, 0, StateRecordOf(one), BufferOf(one)));
  head.sequence = 2;
  Feed(head, SnapshotPayload(3, 2, 1, Patch(StateRecordOf(one), StateRecordOf(two)),
                             Patch(BufferOf(one), BufferOf(two))));
  std::vector<StateRecords::MaskStroke> mask;
  world_.GetStateBuffer().ReadSection(StateBuffer::MaskStrokes, mask);
  ASSERT_EQ(mask.size(), 2u);
  // Mask strokes keep the order of painting, older before newer, which is the reverse of the
  // whiteboard strokes in the previous test.
  EXPECT_EQ(mask[0].flags, 1u);
  EXPECT_EQ(mask[1].flags, 2u);
  std::vector<StateRecords::DrawingNode> nodes;
  world_.GetStateBuffer().ReadDrawingSection(StateBuffer::DrawingPoints, nodes);
  ASSERT_EQ(nodes.size(), static_cast<size_t>(StateBuffer::kUserSlots));
  EXPECT_EQ(nodes[4].strokeID, 40) << "carried: the newer snapshot had no event of slot 4";
  EXPECT_EQ(nodes[5].strokeID, 51) << "the newer event of slot 5 stands";
  EXPECT_EQ(nodes[6].action, 0);
}

// Several snapshots within one update: the events of all the overtaken
// ones reach the world state, and the next update starts afresh, with
// nothing of the snapshots it has already shown carried into it again.
TEST_F(MultiplayerClientTest, EventsOfEverySnapshotOvertakenWithinAnUpdateAreSeenOnce) {
  ConnectClient();
  // State i has a stroke starting at x = i and a drawing event in slot 4 + i, so whatever is found
  // in the world names the snapshot it came from.
  std::vector<StateSync::WorldState> states(5);
  for (size_t i = 0; i < states.size(); ++i) {
    states[i].ResetToDefaults();
    StateRecords::WhiteboardStroke stroke;
    stroke.first = glm::ivec2(static_cast<int>(i), 0);
    states[i].GetStateBuffer().SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, {stroke});
    std::vector<StateRecords::DrawingNode> nodes(StateBuffer::kUserSlots);
    nodes[static_cast<size_t>(4 + i)].action = 1;
    nodes[static_cast<size_t>(4 + i)].strokeID = static_cast<int>(i);
    states[i].GetStateBuffer().SetDrawingPoints(StateBuffer::DrawingPoints, nodes);
  }
  Head head;
  head.type = 'g';
  // Ids count from 1 and the states from 0: snapshot id holds states[id - 1] and is a patch on
  // states[id - 2]. Snapshot 1 has no predecessor and goes whole.
  const auto feedSnapshot = [&](uint32_t id) {
    head.sequence = id;
    if (id == 1) {
      Feed(head, SnapshotPayload(3, 1, 0, StateRecordOf(states[0]), BufferOf(states[0])));
      return;
    }
    StateSync::WorldState& base = states[id - 2];
    StateSync::WorldState& next = states[id - 1];
    Feed(head, SnapshotPayload(3, id, id - 1, Patch(StateRecordOf(base), StateRecordOf(next)),
                               Patch(BufferOf(base), BufferOf(next))));
  };
  const auto strokesSeen = [&] {
    std::vector<StateRecords::WhiteboardStroke> strokes;
    world_.GetStateBuffer().ReadSection(StateBuffer::WhiteboardStrokes, strokes);
    std::vector<int> firsts;
    for (const auto& stroke : strokes) firsts.push_back(stroke.first.x);
    return firsts;
  };
  const auto drawingSlotsSeen = [&] {
    std::vector<StateRecords::DrawingNode> nodes;
    world_.GetStateBuffer().ReadDrawingSection(StateBuffer::DrawingPoints, nodes);
    std::vector<int> slots;
    for (size_t slot = 0; slot < nodes.size(); ++slot) {
      if (nodes[slot].action != 0) slots.push_back(static_cast<int>(slot));
    }
    return slots;
  };

  // Marks the start of an update without running one, so the snapshots fed next count as arriving
  // within it.
  Access::StartUpdate(client_);
  for (uint32_t id = 1; id <= 3; ++id) feedSnapshot(id);
  // Snapshot 3 is the newest and leads with stroke 2; the strokes of the overtaken snapshots 2 and
  // 1 follow. Each drawing event has its own slot, so all three are kept.
  EXPECT_THAT(strokesSeen(), testing::ElementsAre(2, 1, 0));
  EXPECT_THAT(drawingSlotsSeen(), testing::ElementsAre(4, 5, 6));

  // Snapshot 3 has now been seen. Snapshot 4 therefore replaces it without carrying anything over,
  // and only snapshot 4's own events are carried when 5 overtakes it.
  Access::StartUpdate(client_);
  for (uint32_t id = 4; id <= 5; ++id) feedSnapshot(id);
  EXPECT_THAT(strokesSeen(), testing::ElementsAre(4, 3));
  EXPECT_THAT(drawingSlotsSeen(), testing::ElementsAre(7, 8));
}

// The application reads the world state's sections every frame and does
// not expect them to throw: a snapshot, whole or patched, whose buffer has
// a section that does not read is refused before it replaces anything, and
// is not acknowledged.
TEST_F(MultiplayerClientTest, ASnapshotWithASectionThatDoesNotReadIsRefusedAndNotAcknowledged) {
  ConnectClient();
  StateSync::WorldState good;
  good.ResetToDefaults();
  good.SetField(R::ShaderVariant, int32_t{4});
  // Set in both states, so the final check of this section shows that the good buffer is still in
  // place and readable.
  good.GetStateBuffer().SetString(StateBuffer::OpenedProject, "brain");
  Head head;
  head.type = 'g';
  head.sequence = 1;
  Feed(head, SnapshotPayload(3, 1, 0, StateRecordOf(good), BufferOf(good)));
  ASSERT_EQ(WorldVariant(), 4);

  // The names of the users as one name of 2 GB.
  StateSync::WorldState bad;
  bad.ResetToDefaults();
  bad.SetField(R::ShaderVariant, int32_t{9});
  bad.GetStateBuffer().SetString(StateBuffer::OpenedProject, "brain");
  // Read as a list of names, these words say one name of 0x7F000000 bytes, far more than the
  // section holds.
  const uint32_t lie[2] = {1, 0x7F000000u};
  // SetString writes a four-byte length before the text, so four spaces make a section of exactly
  // the eight bytes that are overwritten next. The section table stays consistent and only the
  // content is false.
  bad.GetStateBuffer().SetString(StateBuffer::UserNames, std::string(sizeof lie - sizeof(int32_t), ' '));
  std::memcpy(bad.GetStateBuffer().m_data.GetPointer() + bad.GetStateBuffer().m_sectionOffsets[StateBuffer::UserNames],
              lie, sizeof lie);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> snapshots = {
      {"whole", SnapshotPayload(3, 2, 0, StateRecordOf(bad), BufferOf(bad))},
      {"patched", SnapshotPayload(3, 2, 1, Patch(StateRecordOf(good), StateRecordOf(bad)),
                                  Patch(BufferOf(good), BufferOf(bad)))},
  };
  for (const auto& [name, payload] : snapshots) {
    SCOPED_TRACE(name);
    const uint64_t dropped = client_.GetDroppedInputCount();
    // The sequence and the snapshot id are the same in both rounds. The second is still judged
    // afresh because the refused first one left no trace, and its base, snapshot 1, is still held.
    head.sequence = 2;
    EXPECT_NO_THROW(Feed(head, payload));
    EXPECT_EQ(client_.GetDroppedInputCount(), dropped + 1);
    // The bad state has variant 9 in a readable record. Seeing 4 shows that the record is not
    // applied before the buffer has been checked.
    EXPECT_EQ(WorldVariant(), 4);
    EXPECT_EQ(Access::LastSnapshotId(client_), 1u);
    EXPECT_EQ(Access::HighestReceived(client_), 1u) << "a refused snapshot is not acknowledged";
    std::vector<std::string> names;
    EXPECT_NO_THROW(world_.GetStateBuffer().ReadSection(StateBuffer::UserNames, names));
    std::string opened;
    world_.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
    EXPECT_EQ(opened, "brain");
  }
  EXPECT_TRUE(log_.Contains("section 11 does not read) from IP: 127.0.0.1 Port: 80")) << log_.Text();
}

TEST_F(MultiplayerClientTest, MalformedDatagramsAreDroppedCountedAndChangeNothing) {
  ConnectClient();
  // One malformed datagram: its head, its payload and a name for the trace when a check fails.
  struct Case {
    const char* name;
    Head head;
    std::vector<uint8_t> payload;
  };
  StateSync::WorldState state;
  state.ResetToDefaults();
  Head g;
  g.type = 'g';
  Head fragmented = g;
  fragmented.groupSize = 3;
  Head zeroGroup = g;
  zeroGroup.groupSize = 65535;
  Head outside = g;
  // Fragment numbers count from 0, so in a group of two the number 2 is the first one outside.
  outside.groupSize = 2;
  outside.groupID = 2;
  Head h;
  h.type = 'h';
  Head unknown;
  unknown.type = 'z';
  // Slots 0 and 255 lie just beyond what a user can be given. The record of type 206 needs four
  // bytes of value and is given two, and the length of 999999 points far beyond its datagram.
  const std::vector<Case> cases = {
      {"slot 0", g, FullSnapshot(0, 1, 9)},
      {"slot 255", g, FullSnapshot(255, 1, 9)},
      {"record length past the end", g, multiplayer_test::Bytes().Put(uint32_t{3}).Put(uint32_t{1}).Put(uint32_t{0}).Put(uint32_t{999999}).Get()},
      {"record of 7 bytes", g, SnapshotPayload(3, 1, 0, std::vector<uint8_t>(7), BufferOf(state))},
      {"delta with a broken patch", g, SnapshotPayload(3, 1, 0, {0x0B, 0x14}, {0x0B})},
      {"groupSize 65535", zeroGroup, FullSnapshot(3, 1, 9)},
      {"groupID past groupSize", outside, FullSnapshot(3, 1, 9)},
      {"fragment longer than a datagram", fragmented,
       multiplayer_test::Bytes().Put(uint32_t{3}).Put(uint32_t{1}).PutBytes(std::vector<uint8_t>(2000, 1)).Get()},
      {"records cut short", h, multiplayer_test::Bytes().Put(uint32_t{206}).Put(uint16_t{9}).Get()},
      {"unknown packet type", unknown, {}},
  };
  // Carried from case to case, so each case has to raise the count itself and cannot pass on an
  // earlier refusal.
  uint64_t dropped = client_.GetDroppedInputCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(Feed(c.head, c.payload));
    EXPECT_GT(client_.GetDroppedInputCount(), dropped);
    dropped = client_.GetDroppedInputCount();
    EXPECT_EQ(WorldVariant(), defaultVariant_);
    EXPECT_EQ(client_.GetUserId(), -1) << "a refused snapshot gives no slot";
  }
  // A duplicate fragment is dropped; the group still completes only once.
  Feed(fragmented, FullSnapshot(3, 1, 9));
  EXPECT_NO_THROW(Feed(fragmented, FullSnapshot(3, 1, 9)));
  EXPECT_GT(client_.GetDroppedInputCount(), dropped);

  // A datagram of 20 bytes with our magic.
  std::vector<uint8_t> shortOne = {'v', 'q', '0', '1', 1, 2, 3};
  EXPECT_NO_THROW(Access::ProcessUDPPacket(client_, FromServer(shortOne)));
}

// A server may send records the client refuses in every datagram: each is
// counted, and the log gets a line a second at most.
TEST_F(MultiplayerClientTest, RefusedRecordsAreCountedAndLoggedAtMostOnceASecond) {
  ConnectClient();
  Head h;
  h.type = 'h';
  const uint64_t dropped = client_.GetDroppedInputCount();
  for (uint32_t sequence = 1; sequence <= 50; ++sequence) {
    h.sequence = sequence;
    // Records carry no length, so nothing after an unknown type can be read. The 206 behind it is
    // not tried, and the datagram counts as one refusal, 50 for the 50 datagrams.
    Feed(h, multiplayer_test::Bytes().Put(uint32_t{0xDEAD}).Put(uint32_t{206}).Get());
  }
  EXPECT_EQ(client_.GetDroppedInputCount(), dropped + 50);
  int lines = 0;
  for (const std::string& call : log_.Calls()) {
    lines += call.find("Unknown state processor type") != std::string::npos;
  }
  EXPECT_GE(lines, 1);
  // Two lines are tolerated because the fifty datagrams may run across the end of a second.
  EXPECT_LE(lines, 2) << log_.Text();
}

// A server of a newer wire version cannot be read, nor listed: the log
// says which server and why, where the user would otherwise find an empty
// list.
TEST_F(MultiplayerClientTest, AServerOfAnotherWireVersionIsNamedInTheLog) {
  // No Connect here: a client that has only been started can already look for servers.
  client_.Init();
  client_.DiscoverLocalServers();
  Head info;
  info.type = 'f';
  std::vector<uint8_t> reply =
      Datagram(info, multiplayer_test::Bytes().PutString("Newer").PutString("").PutString("h").Get());
  // The fourth byte of the magic is the last digit of the version, so "vq01" becomes "vq02" and
  // the rest of the reply stays well formed.
  reply[3] = '2';
  const uint64_t dropped = client_.GetDroppedInputCount();
  Access::ProcessUDPPacket(client_, FromServer(reply));
  // The unreadable reply is logged, counted as dropped and not listed, so the user is not offered
  // a room the client could not talk to.
  EXPECT_TRUE(client_.GetLocalServerList().empty());
  EXPECT_EQ(client_.GetDroppedInputCount(), dropped + 1);
  EXPECT_TRUE(log_.Contains("C: A server of wire version vq02 at 127.0.0.1 cannot be read (this engine reads vq01)"))
      << log_.Text();
}

TEST_F(MultiplayerClientTest, OnlyTheServerIsHeardAndServerInformationOnlyWhileDiscovering) {
  ConnectClient();
  Head h;
  h.type = 'h';
  // A complete record: type 206, the shader variant, and its value.
  const std::vector<uint8_t> record = multiplayer_test::Bytes().Put(uint32_t{206}).Put(int32_t{42}).Get();
  // The first comes from the right port of another host, the second from the right host at port
  // 81, so address and port are each shown to matter.
  Access::ProcessUDPPacket(client_, FromServer(Datagram(h, record), 0x7F000002));
  Access::ProcessUDPPacket(client_, FromServer(Datagram(h, record), kServerAddress, 81));
  EXPECT_EQ(WorldVariant(), defaultVariant_) << "records from another host or port";
  Feed(h, record);
  EXPECT_EQ(WorldVariant(), 42);

  Head f;
  f.type = 'f';
  const std::vector<uint8_t> info = multiplayer_test::Bytes().PutString("Other").PutString("").PutString("hash").Get();
  const uint64_t dropped = client_.GetDroppedInputCount();
  // The client is in a room and not looking for servers, so even a well-formed reply is dropped
  // and counted.
  Access::ProcessUDPPacket(client_, FromServer(Datagram(f, info), 0x0A000001));
  EXPECT_TRUE(client_.GetLocalServerList().empty());
  EXPECT_EQ(client_.GetDroppedInputCount(), dropped + 1) << "a spoofed reply";

  Access::SetDiscovering(client_, true);
  // The same datagram as before is accepted now. Replies to a discovery may come from any address,
  // so the rule about the server's own address does not hold for them.
  Access::ProcessUDPPacket(client_, FromServer(Datagram(f, info), 0x0A000001));
  const std::vector<uint8_t> second = multiplayer_test::Bytes().PutString("Renamed").PutString("").PutString("h").Get();
  // An address is listed once and its first answer stands: the later reply neither renames the
  // entry nor adds another.
  Access::ProcessUDPPacket(client_, FromServer(Datagram(f, second), 0x0A000001));
  ASSERT_EQ(client_.GetLocalServerList().size(), 1u);
  EXPECT_EQ(client_.GetLocalServerList()[0].name, "Other");
  EXPECT_EQ(client_.GetLocalServerList()[0].procHash, "hash");
  EXPECT_TRUE(log_.Contains("C: Discovered ServerInfo: Other (10.0.0.1)"));
}

// Replies to a discovery may come from any address a peer makes up: the
// list, and the lines that announce its servers, stop at their bound.
TEST_F(MultiplayerClientTest, ServerInformationFromEndlessAddressesStopsAtTheListsBound) {
  ConnectClient();
  Access::SetDiscovering(client_, true);
  Head f;
  f.type = 'f';
  const std::vector<uint8_t> info = multiplayer_test::Bytes().PutString("Room").PutString("").PutString("hash").Get();
  const uint64_t dropped = client_.GetDroppedInputCount();
  for (uint32_t host = 1; host <= 1000; ++host) {
    Access::ProcessUDPPacket(client_, FromServer(Datagram(f, info), 0x0A000000 + host));
  }
  EXPECT_EQ(client_.GetLocalServerList().size(), 64u);
  // The first 64 are taken and the other 936 are counted as dropped input, so none disappears
  // unnoticed.
  EXPECT_EQ(client_.GetDroppedInputCount(), dropped + 1000 - 64);
  int lines = 0;
  for (const std::string& call : log_.Calls()) lines += call.find("C: Discovered ServerInfo") != std::string::npos;
  // The log is bounded along with the list, since a line is written only for a server that is
  // added.
  EXPECT_EQ(lines, 64);
}

TEST_F(MultiplayerClientTest, AnAccessCodeMustMatchByteForByte) {
  client_.Init();
  ServerInfo locked;
  locked.address = kServerAddress;
  locked.accessCode = "ab12";
  // Differs from the room's code in the last character alone, so a comparison of just the
  // beginning would let it through.
  client_.Connect(locked, "ab13");
  EXPECT_EQ(client_.GetState(), MultiplayerClient::Idle);
  // The refused attempt left the client idle, so it can try again at once without a new Init.
  client_.Connect(locked, "ab12");
  EXPECT_EQ(client_.GetState(), MultiplayerClient::Connected);
  ServerInfo open;
  open.address = kServerAddress;
  // A running session is ended and the client shut down before it is started again for the open
  // room.
  client_.Disconnect();
  client_.Deinit();
  client_.Init();
  client_.Connect(open, "");
  EXPECT_EQ(client_.GetState(), MultiplayerClient::Connected);
  EXPECT_TRUE(client_.GetIsMuted()) << "a user enters a room muted";
}

TEST_F(MultiplayerClientTest, DiscoveryLeavesTheDatagramBeingFilledAlone) {
  ConnectClient();
  // Leaves a record waiting in the current datagram, so there is something a discovery could
  // disturb.
  client_.UpdateShaderVariant(3);
  // A copy, because the datagram itself is compared with it after the discovery.
  const std::vector<uint8_t> before = Access::CurrentDatagram(client_);
  client_.DiscoverLocalServers();
  EXPECT_EQ(Access::CurrentDatagram(client_), before);
}

// Five seconds of silence are tolerated, six end the session; the line the
// user reads says whether the room had let this user in: a server that
// never gave a slot refused the code, was full or was not there.
TEST_F(MultiplayerClientTest, SixSecondsOfSilenceEndTheSessionSayingWhetherItHadBegun) {
  struct Case {
    const char* what;
    bool slotGiven;
    const char* line;
  };
  const Case cases[] = {
      {"a user in the room", true, "C: Lost connection with Room (127.0.0.1)"},
      {"a join never answered", false,
       "C: Room (127.0.0.1) gave this user no slot in 5 s, not joined: a wrong access code, a full room or no "
       "server there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A log of its own for each case; otherwise the line of the first session could satisfy the
    // check of the second.
    testing_support::LogCapture log;
    ConnectClient();
    if (c.slotGiven) {
      Head head;
      head.type = 'g';
      // The first snapshot applied gives the user a slot, and that alone separates the two cases.
      Feed(head, FullSnapshot(3, 1, 5));
      ASSERT_EQ(client_.GetUserId(), 3);
    }
    // The frame time passed here is a sixtieth of a second or so and plays no part in the silence,
    // which is measured on the wall clock.
    client_.Update(0.016f);
    EXPECT_EQ(client_.GetState(), MultiplayerClient::Connected);
    // Exactly five seconds are still accepted. The one second added below makes six and ends the
    // session.
    now_ += 5;
    client_.Update(0.016f);
    EXPECT_EQ(client_.GetState(), MultiplayerClient::Connected);
    now_ += 1;
    client_.Update(0.016f);
    EXPECT_EQ(client_.GetState(), MultiplayerClient::Offline);
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    // Compared with the flag in both directions: a user who was never let in must not read that a
    // connection was lost.
    EXPECT_EQ(log.Contains("Lost connection"), c.slotGiven) << log.Text();
    EXPECT_EQ(client_.GetLocalUDPPort(), 0) << "the managers are released";
  }
}

// A join the room could not take is refused at Connect, in one line naming
// the room and why, before anything of a session begins: the client stays
// idle and the user's microphone as it was.
TEST_F(MultiplayerClientTest, AJoinTheRoomCannotTakeIsRefusedAtOnceWithItsReason) {
  struct Case {
    std::string roomCode;  // what discovery or the directory said of the room's code
    std::string given;
    std::string reason;
  };
  // Where the room's code is known it is compared here. Where only the need for one is known, the
  // client can still refuse an empty or an overlong code, but a wrong one has to be left to the
  // server.
  const Case cases[] = {
      {"ab12", "ab13", "the access code is not the room's"},
      {MultiplayerWire::kAccessCodeRequired, "", "the room needs an access code"},
      {MultiplayerWire::kAccessCodeRequired, std::string(MultiplayerWire::kMaxAccessCodeBytes + 1, 'c'),
       "an access code is at most " + std::to_string(MultiplayerWire::kMaxAccessCodeBytes) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    testing_support::LogCapture log;
    client_.Init();
    ServerInfo room;
    room.address = kServerAddress;
    room.name = "Room";
    room.accessCode = c.roomCode;
    client_.Connect(room, c.given);
    EXPECT_EQ(client_.GetState(), MultiplayerClient::Idle);
    // Entering a room mutes the user, so an unmuted client shows that Connect refused before it
    // changed anything.
    EXPECT_FALSE(client_.GetIsMuted());
    EXPECT_TRUE(log.Contains("C: Not joining Room (127.0.0.1): " + c.reason)) << log.Text();
    client_.Disconnect();
    client_.Deinit();
  }
  // The longest code still goes out whole, in one datagram of its own.
  testing_support::LogCapture log;
  client_.Init();
  ServerInfo room;
  room.address = kServerAddress;
  room.accessCode = MultiplayerWire::kAccessCodeRequired;
  client_.Connect(room, std::string(MultiplayerWire::kMaxAccessCodeBytes, 'c'));
  EXPECT_EQ(client_.GetState(), MultiplayerClient::Connected);
  // The update moves the waiting datagram to the list of sent ones, where it can be examined.
  client_.Update(0.016f);
  ASSERT_FALSE(Access::Sent(client_).empty());
  UDPPacketHeader header;
  // The front of the list is the first datagram of the session. The code has to lead it, so its
  // record type is expected directly after the head.
  const Network::Packet& first = Access::Sent(client_).front();
  ASSERT_TRUE(MultiplayerWire::ReadHead(first.GetData(), first.GetSize(), header));
  EXPECT_EQ(header.groupSize, 1);
  EXPECT_EQ(U32At(first.GetData(), MultiplayerWire::kHeadBytes), IStateProcessor::RoomAccessCode);
}

TEST_F(MultiplayerClientTest, AnUnacknowledgedDatagramWithRetriesGoesOutTwiceMore) {
  ConnectClient();
  Head marked;
  marked.type = 'h';
  // A sequence far above the client's own count, which starts at 0, so the datagram is recognised
  // among the keep-alives.
  marked.sequence = 0xABCDEF;
  marked.retries = 2;
  std::vector<uint8_t> bytes = Datagram(marked, {});
  Network::Packet packet = FromServer(bytes);
  // Enters the datagram as if the client had sent it itself; no acknowledgement for it ever
  // arrives in this test.
  client_.PushUpdatePacket(packet);
  std::vector<uint8_t> resentRetries;
  // 120 frames of 0.016 s are nearly two seconds, long enough to show that no third repeat
  // follows.
  for (int frame = 0; frame < 120; ++frame) {
    client_.Update(0.016f);
    for (const Network::Packet& queued : Access::Outgoing(client_)) {
      // Byte 17 of the head holds the retries that are left. It drops by one with each repeat, so
      // the two repeats carry 1 and 0.
      if (U32At(queued.GetData(), 4) == 0xABCDEF) resentRetries.push_back(queued.GetData()[17]);
    }
    // Checked in every frame: datagrams that nobody acknowledges must not pile up in the sent
    // list.
    EXPECT_LE(Access::Sent(client_).size(), 34u);
  }
  EXPECT_THAT(resentRetries, testing::ElementsAre(1, 0));
}

TEST_F(MultiplayerClientTest, AcknowledgementsRemoveSentDatagrams) {
  ConnectClient();
  for (int frame = 0; frame < 4; ++frame) client_.Update(0.016f);
  // Each update sent one datagram, so the list holds sequences 0 to 3.
  ASSERT_EQ(Access::Sent(client_).size(), 4u);
  Head d;
  d.type = 'd';
  d.ack = 3;
  // Bit 0 stands for sequence 2 and bit 1 for sequence 1, so 0x2 leaves 2 unacknowledged even
  // though the newer 3 has arrived.
  d.ackBitfield = 0x2;  // 3 and 1
  Feed(d, {});
  std::vector<uint32_t> left;
  for (const Network::Packet& sent : Access::Sent(client_)) left.push_back(U32At(sent.GetData(), 4));
  EXPECT_THAT(left, testing::ElementsAre(0u, 2u));
}

// A snapshot's header says what the server had received when it built it:
// a change this user sent counts as seen by the room only from a snapshot
// built after its datagram arrived, and no longer waits once the session
// that sent it is over.
TEST_F(MultiplayerClientTest, TheRoomHasSeenADatagramOnceASnapshotBuiltAfterItIsApplied) {
  ConnectClient();
  // Three updates use up sequences 0, 1 and 2, so the change that follows goes into datagram 3.
  for (int frame = 0; frame < 3; ++frame) client_.Update(0.016f);
  client_.UpdateShaderVariant(3);
  const uint32_t sent = client_.GetOutgoingSequence();
  ASSERT_EQ(sent, 3u) << "the datagram the change went into";
  EXPECT_FALSE(client_.HasRoomSeen(sent));
  EXPECT_TRUE(client_.HasRoomSeen(sent + 1)) << "a datagram of a later count belongs to no datagram sent";
  Head g;
  g.type = 'g';
  g.sequence = 1;
  // The snapshot acknowledges only the datagram before the change, so the server built it without
  // knowing of it.
  g.ack = sent - 1;
  Feed(g, FullSnapshot(1, 1, 0));
  EXPECT_FALSE(client_.HasRoomSeen(sent)) << "built before the change arrived";
  g.sequence = 2;
  g.ack = sent;
  // Clears the bitfield, so the answer can rest only on the acknowledged sequence itself.
  g.ackBitfield = 0;
  Feed(g, FullSnapshot(1, 2, 3));
  EXPECT_TRUE(client_.HasRoomSeen(sent));
  // Sends datagram 3, so the next change belongs to a later one that no snapshot has acknowledged.
  client_.Update(0.016f);
  client_.UpdateShaderVariant(4);
  const uint32_t later = client_.GetOutgoingSequence();
  EXPECT_FALSE(client_.HasRoomSeen(later));
  // The old sequence number means nothing in the new session. If it were still waited for, the
  // change would seem unseen until the new count had caught up.
  ConnectClient();
  EXPECT_TRUE(client_.HasRoomSeen(later)) << "the new session counts from 0";
}

// The setters, state by state.
TEST_F(MultiplayerClientTest, SettersWriteTheWorldOfflineAndQueueInARoom) {
  client_.UpdateShaderVariant(3);
  EXPECT_EQ(WorldVariant(), 3);
  // Without a session the setter begins no datagram, so nothing is left over to be sent when a
  // room is joined later.
  EXPECT_TRUE(Access::CurrentDatagram(client_).empty());
  client_.UpdateFrameHz(72);
  EXPECT_EQ(world_.GetField<uint8_t>(R::FrameHz), 72);
  // The setter of the one rate must leave the neighbouring field for attached content alone.
  EXPECT_EQ(world_.GetField<uint8_t>(R::AttachedFrameHz), 0);

  world_.ResetToDefaults();
  ConnectClient();
  client_.UpdateShaderVariant(3);
  const std::vector<uint8_t> datagram = Access::CurrentDatagram(client_);
  // 34 bytes of head, 4 of record type and 4 of value.
  ASSERT_EQ(datagram.size(), 42u);
  EXPECT_EQ(U32At(datagram.data(), 34), 206u);
  EXPECT_EQ(U32At(datagram.data(), 38), 3u);
  EXPECT_EQ(WorldVariant(), defaultVariant_) << "the value comes back with the server's snapshot";
}

// One row per setter: the record it appends in a room (state type and
// size) and whether it writes the world state while offline (the items
// marked for recordings only do not).
TEST_F(MultiplayerClientTest, SettersTable) {
  // One setter with the record it is expected to queue. The byte count includes the four-byte
  // type, and the predicate tells whether a world holds the value that was set.
  struct Row {
    const char* name;
    std::function<void(MultiplayerClient&)> call;
    uint32_t type;
    size_t bytes;
    std::function<bool(const StateSync::WorldState&)> written;
    bool writesOffline;
  };
  // A flag takes 4 + 1 bytes, a double 4 + 8, and the one-letter mesh name 4 + 4 + 1 with its
  // length. The tracking hash takes 69 bytes for three letters, because its field has a fixed
  // size.
  const std::vector<Row> rows = {
      {"ShaderVariant", [](auto& c) { c.UpdateShaderVariant(3); }, 206, 8,
       [](const auto& w) { return w.template GetField<int32_t>(R::ShaderVariant) == 3; }, true},
      {"FrameHz", [](auto& c) { c.UpdateFrameHz(72); }, 248, 5,
       [](const auto& w) { return w.template GetField<uint8_t>(R::FrameHz) == 72; }, true},
      {"MenuPanelVisibility", [](auto& c) { c.UpdateMenuPanelVisibility(5); }, 267, 8,
       [](const auto& w) { return w.template GetField<uint32_t>(R::MenuPanelVisibility) == 5; }, true},
      {"MeshCutDistance", [](auto& c) { c.UpdateMeshCutDistance(2.5f); }, 243, 8,
       [](const auto& w) { return w.template GetField<float>(R::MeshCutDistance) == 2.5f; }, true},
      {"TimepointID", [](auto& c) { c.UpdateTimepointID(7); }, 244, 8,
       [](const auto& w) { return w.template GetField<uint32_t>(R::TimepointID) == 7; }, true},
      {"IsMirrorModeEnabled", [](auto& c) { c.UpdateIsMirrorModeEnabled(true); }, 262, 5,
       [](const auto& w) { return w.GetIsMirrorModeEnabled(); }, true},
      {"PartyMode", [](auto& c) { c.UpdatePartyMode(1.5); }, 229, 12,
       [](const auto& w) { return w.template GetField<double>(R::PartyMode) == 1.5; }, true},
      {"MultiTrackingHash", [](auto& c) { c.UpdateMultiTrackingHash("abc"); }, 250, 69,
       [](const auto& w) { return w.template GetField<char>(R::MultiTrackingHash + 2) == 'c'; }, true},
      {"ChairCount", [](auto& c) { c.UpdateChairCount(6); }, 252, 5,
       [](const auto& w) { return w.template GetField<uint8_t>(R::ChairCount) == 6; }, false},
      {"SkyboxID", [](auto& c) { c.UpdateSkyboxID(4); }, 225, 8,
       [](const auto& w) { return w.template GetField<int32_t>(R::SkyboxID) == 4; }, false},
      {"IsRoomOn", [](auto& c) { c.UpdateIsRoomOn(false); }, 224, 5,
       [](const auto& w) { return w.template GetField<uint8_t>(R::IsRoomOn) == 0; }, false},
      {"NarrationMenuState", [](auto& c) { c.UpdateNarrationMenuState(0x0102); }, 231, 6,
       [](const auto& w) { return w.template GetField<uint16_t>(R::NarrationMenuState) == 0x0102; },
       false},
      {"SelectedMesh", [](auto& c) { c.UpdateSelectedMesh("m"); }, 528, 9,
       [](const auto& w) {
         std::string mesh;
         w.GetStateBuffer().ReadSection(StateBuffer::SelectedMesh, mesh);
         return mesh == "m";
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StateSync::WorldState world;
    world.ResetToDefaults();
    // Never started or connected, so the setter meets a client without any session.
    MultiplayerClient offline(&world);
    row.call(offline);
    EXPECT_EQ(row.written(world), row.writesOffline);

    world.ResetToDefaults();
    MultiplayerClient inRoom(&world);
    JoinTestRoom(inRoom);
    row.call(inRoom);
    const std::vector<uint8_t> datagram = Access::CurrentDatagram(inRoom);
    // A fresh client has nothing queued, so the datagram is the head and this one record.
    ASSERT_EQ(datagram.size(), 34 + row.bytes);
    EXPECT_EQ(U32At(datagram.data(), 34), row.type);
    StateSync::WorldState fresh;
    fresh.ResetToDefaults();
    // Compared with a default world and not with false, because a default may happen to equal the
    // value the row sets.
    EXPECT_EQ(row.written(world), row.written(fresh)) << "in a room the value waits for the server";
  }
}

// Records travel end to end in a datagram with no length of their own: a
// processor that reads one byte more or less than its setter wrote would
// misread every record after it. Each setter's records, as it queues them
// in a room, are read by the processors to their last byte, refusing none.
// (The rotation setters write their fields locally only: no item carries
// them.)
TEST_F(MultiplayerClientTest, EverySettersRecordsAreReadToTheirLastByte) {
  using Setter = std::function<void(MultiplayerClient&)>;
  const glm::mat4 matrix(2.0f);
  // Seven bytes with a zero, a quotation mark and a three-byte character. The length is given
  // because the constructor would otherwise stop at the zero. Such a string shows up a processor
  // that takes text as ending at a zero.
  const std::string odd("a\0\"b\xE2\x9C\x93", 7);
  bool flag = true;
  float value = 0.5f;
  // Ten planes, the number the setter trims or pads to, so the vector keeps its size.
  std::vector<glm::vec4> planes(10, glm::vec4(1.0f));
  StateRecords::PlacedLeaderLabelInfo leader{1, {1, 2, 3}, odd, 2.0f, {4, 5, 6}};
  const Raster palette = Raster::ConstructEmpty(Raster::R8, {4, 1, 1});
  // The setters that take prepared values capture them by reference, which holds because the calls
  // are made before the test returns.
  const std::vector<std::pair<const char*, Setter>> setters = {
      {"AngleMeasurements", [](auto& c) { c.UpdateAngleMeasurements({StateRecords::AngleAnchor{}}); }},
      {"AreLeftRadialMenusOpen", [&](auto& c) { c.UpdateAreLeftRadialMenusOpen(flag); }},
      {"AreMenusOpen", [](auto& c) { c.UpdateAreMenusOpen(5, true); }},
      {"AreRightRadialMenusOpen", [&](auto& c) { c.UpdateAreRightRadialMenusOpen(flag); }},
      {"ArrowDecorations", [](auto& c) { c.UpdateArrowDecorations({StateRecords::Arrow{}}); }},
      {"AttachedColorMatrix", [](auto& c) { c.UpdateAttachedColorMatrix({1, 2, 3, 4}); }},
      {"AttachedColorPalette", [](auto& c) { c.UpdateAttachedColorPalette(3); }},
      {"AttachedFrameHz", [](auto& c) { c.UpdateAttachedFrameHz(4); }},
      {"AttachedMeshTransform", [&](auto& c) { c.UpdateAttachedMeshTransform(matrix); }},
      {"AttachedProject", [&](auto& c) { c.UpdateAttachedProject(odd); }},
      {"AttachedProjectTransform", [&](auto& c) { c.UpdateAttachedProjectTransform(matrix); }},
      {"AttachedRasterPalette", [&](auto& c) { c.UpdateAttachedRasterPalette(palette); }},
      {"AttachedShaderRenderID", [](auto& c) { c.UpdateAttachedShaderRenderID(7); }},
      {"AttachedShaderUniforms", [&](auto& c) { c.UpdateAttachedShaderUniforms(odd); }},
      {"AttachedShaderVariant", [](auto& c) { c.UpdateAttachedShaderVariant(8); }},
      {"AttachedTimepointID", [](auto& c) { c.UpdateAttachedTimepointID(9); }},
      {"AutoBrightness", [&](auto& c) { c.UpdateAutoBrightness(flag); }},
      {"AvatarEmotion", [](auto& c) { c.UpdateAvatarEmotion(2); }},
      {"BoxDecorations", [](auto& c) { c.UpdateBoxDecorations({StateRecords::Box{}}); }},
      {"ChairCount", [](auto& c) { c.UpdateChairCount(6); }},
      {"ColorMatrix", [](auto& c) { c.UpdateColorMatrix({1, 2, 3, 4}); }},
      {"ColorPalette", [](auto& c) { c.UpdateColorPalette(3); }},
      {"ConferenceTableID", [](auto& c) { c.UpdateConferenceTableID(2); }},
      {"Confetti", [](auto& c) { c.UpdateConfetti({1.5, true}); }},
      {"CountingPointColorMap", [](auto& c) { c.UpdateCountingPointColorMap({{1, 2}}); }},
      {"CountingPointUniqueID", [](auto& c) { c.UpdateCountingPointUniqueID(11); }},
      {"CountingPoints", [](auto& c) { c.UpdateCountingPoints({StateRecords::ColorPoint{{1, 2, 3}, 4, 5}}); }},
      {"CutMeshes", [](auto& c) { c.UpdateCutMeshes(true); }},
      {"CutplaneAngleOffset", [](auto& c) { c.UpdateCutplaneAngleOffset(0.25f); }},
      {"Cutplanes", [&](auto& c) { c.UpdateCutplanes(planes); }},
      {"DrawingPoints", [](auto& c) { c.UpdateDrawingPoints(StateRecords::DrawingNode{{}, 3, 1, 2}); }},
      {"DroneCameraTransform", [&](auto& c) { c.UpdateDroneCameraTransform(matrix); }},
      {"FrameHz", [](auto& c) { c.UpdateFrameHz(4); }},
      {"HandleTransforms", [&](auto& c) { c.UpdateHandleTransforms(matrix, matrix); }},
      {"HardwareType", [](auto& c) { c.UpdateHardwareType(2); }},
      {"HeadTransform", [&](auto& c) { c.UpdateHeadTransform(matrix); }},
      {"IsAttachedMoviePlaying", [](auto& c) { c.UpdateIsAttachedMoviePlaying(true); }},
      {"IsMirrorModeEnabled", [](auto& c) { c.UpdateIsMirrorModeEnabled(true); }},
      {"IsMoviePlaying", [](auto& c) { c.UpdateIsMoviePlaying(true); }},
      {"IsMuted", [](auto& c) { c.UpdateIsMuted(); }},
      {"IsPassthroughModeEnabled", [](auto& c) { c.UpdateIsPassthroughModeEnabled(true); }},
      {"IsRayCasterSaved", [](auto& c) { c.UpdateIsRayCasterSaved(true); }},
      {"IsRoomOn", [](auto& c) { c.UpdateIsRoomOn(false); }},
      {"Labels", [&](auto& c) { c.UpdateLabels({leader}); }},
      {"LeftRadialSelection", [](auto& c) { c.UpdateLeftRadialSelection(3); }},
      {"LengthMeasurements", [](auto& c) { c.UpdateLengthMeasurements({{StateRecords::Anchor{}}, {}}); }},
      {"MVDAxisIndex", [](auto& c) { c.UpdateMVDAxisIndex({1, 2, 3, 4}); }},
      {"MVDSource", [](auto& c) { c.UpdateMVDSource(1); }},
      {"MVDTransform", [&](auto& c) { c.UpdateMVDTransform(matrix); }},
      {"MaskTexelByID", [](auto& c) { c.UpdateMaskTexelByID({{1, 2}}); }},
      {"MenuPanelVisibility", [](auto& c) { c.UpdateMenuPanelVisibility(5); }},
      {"MeshCutDistance", [](auto& c) { c.UpdateMeshCutDistance(2.5f); }},
      {"MeshTransform", [&](auto& c) { c.UpdateMeshTransform(matrix); }},
      {"MeshTransforms", [&](auto& c) { c.UpdateMeshTransforms(odd, matrix); }},
      {"MultiTrackingHash", [](auto& c) { c.UpdateMultiTrackingHash("abc"); }},
      {"MultiTrackingSeries", [](auto& c) {
         c.UpdateMultiTrackingSeries({{7, StateRecords::OnionPointSeries{{1, 2, 3}, {{0, {1, 1, 1}}}}}});
       }},
      {"NarrationMenuState", [](auto& c) { c.UpdateNarrationMenuState(0x0302); }},
      {"NarrationMenuTransform", [&](auto& c) { c.UpdateNarrationMenuTransform(matrix); }},
      {"NarrationState", [](auto& c) { c.UpdateNarrationState(2); }},
      {"NarrationViewerLookDirection", [](auto& c) { c.UpdateNarrationViewerLookDirection({0, 0, 1}); }},
      {"NarrationViewerPosition", [](auto& c) { c.UpdateNarrationViewerPosition({1, 2, 3}); }},
      {"NewAttachedColorPalette", [](auto& c) { c.UpdateNewAttachedColorPalette("hash"); }},
      {"NewColorPalette", [](auto& c) { c.UpdateNewColorPalette("hash"); }},
      {"OpenedProject", [&](auto& c) { c.UpdateOpenedProject(odd); }},
      {"PartyMode", [](auto& c) { c.UpdatePartyMode(1.5); }},
      {"ProjectTransform", [&](auto& c) { c.UpdateProjectTransform(matrix); }},
      {"ROI", [](auto& c) { c.UpdateROI({{0, 0, 0}, {1, 1, 1}}, true, true); }},
      {"RasterPalette", [&](auto& c) { c.UpdateRasterPalette(palette); }},
      {"RayCasterTransform", [&](auto& c) { c.UpdateRayCasterTransform(matrix); }},
      {"RightRadialSelection", [](auto& c) { c.UpdateRightRadialSelection(3); }},
      {"RoiMask", [](auto& c) { c.UpdateRoiMask(StateRecords::MaskStroke{}); }},
      {"RoomBrightnessValue", [&](auto& c) { c.UpdateRoomBrightnessValue(value); }},
      {"SelectedMesh", [&](auto& c) { c.UpdateSelectedMesh(odd); }},
      {"ShaderRenderID", [](auto& c) { c.UpdateShaderRenderID(7); }},
      {"ShaderUniforms", [&](auto& c) { c.UpdateShaderUniforms(odd); }},
      {"ShaderVariant", [](auto& c) { c.UpdateShaderVariant(8); }},
      {"ShouldClearWhiteboard", [](auto& c) { c.UpdateShouldClearWhiteboard(true); }},
      {"ShowHideMasks", [](auto& c) { c.UpdateShowHideMasks(1); }},
      {"SkyboxID", [](auto& c) { c.UpdateSkyboxID(4); }},
      {"SpinData", [](auto& c) { c.UpdateSpinData(true); }},
      {"SurfaceGlobalOpacity", [](auto& c) { c.UpdateSurfaceGlobalOpacity(0.5f); }},
      {"SurfaceTagOpacities", [&](auto& c) { c.UpdateSurfaceTagOpacities({{odd, 0.5f}}); }},
      {"TimepointID", [](auto& c) { c.UpdateTimepointID(9); }},
      {"ToolNames", [&](auto& c) { c.UpdateToolNames(odd, ""); }},
      {"TransferFunctionColors", [](auto& c) { c.UpdateTransferFunctionColors({{0.5f, {1, 0, 0}}}); }},
      {"TransferFunctionOpacity", [](auto& c) { c.UpdateTransferFunctionOpacity({{0.5f, 0.25f}}); }},
      {"UseHighestTagOpacity", [](auto& c) { c.UpdateUseHighestTagOpacity(true); }},
      {"UserAffiliation", [&](auto& c) { c.UpdateUserAffiliation(odd); }},
      {"UserAvatarInfo", [](auto& c) { c.UpdateUserAvatarInfo("https://x/a.glb", 2, false); }},
      {"UserColor", [](auto& c) { c.UpdateUserColor(0x123456); }},
      {"UserGeometry", [&](auto& c) { c.UpdateUserGeometry(odd); }},
      {"UserName", [&](auto& c) { c.UpdateUserName(odd); }},
      {"WhiteboardStrokes", [](auto& c) { c.UpdateWhiteboardStrokes(StateRecords::WhiteboardStroke{}); }},
  };
  for (const auto& [name, call] : setters) {
    SCOPED_TRACE(name);
    StateSync::WorldState world;
    world.ResetToDefaults();
    // A new world and client for each setter, so the datagrams read below hold records of this
    // setter and of the join, and none of an earlier row.
    MultiplayerClient inRoom(&world);
    JoinTestRoom(inRoom);
    // The setters about the user's own state queue nothing without a slot, so one is given here
    // directly.
    Access::SetUserId(inRoom, 3);
    call(inRoom);
    std::vector<std::vector<uint8_t>> datagrams;
    // A record may be in a datagram already queued or in the one still being filled, so both are
    // gathered.
    for (const Network::Packet& sent : Access::Outgoing(inRoom)) {
      datagrams.emplace_back(sent.GetData(), sent.GetData() + sent.GetSize());
    }
    datagrams.push_back(Access::CurrentDatagram(inRoom));
    StateSync::WorldState read;
    read.ResetToDefaults();
    Network::DroppedInput refusals("records read back");
    size_t records = 0;
    for (const std::vector<uint8_t>& datagram : datagrams) {
      if (datagram.empty()) continue;  // none begun
      ASSERT_GE(datagram.size(), MultiplayerWire::kHeadBytes);
      // A part of a fragmented record cannot be read by itself, so the values above have to stay
      // small enough for one datagram.
      ASSERT_LE(U16At(datagram.data(), MultiplayerWire::kGroupSizeOffset), 1) << "no fragments here";
      NQ::FileHandle file(new NQ::MemoryFileAppenable());
      file.Write(reinterpret_cast<const char*>(datagram.data()), datagram.size());
      // The processors expect the file to stand at a record's type, which first comes right after
      // the head.
      file.Seek(MultiplayerWire::kHeadBytes);
      // Nothing marks where a record ends; the next one begins where the processor stopped
      // reading. A wrong size therefore shows up as a refused type, an exception or an end that is
      // missed.
      while (file.Tell() < file.GetSize()) {
        EXPECT_NO_THROW(StateProcessorRegister::ProcessState(&read, file, false, &refusals));
        ++records;
      }
      EXPECT_EQ(file.Tell(), file.GetSize());
    }
    // Without this check a setter that queued nothing would pass, because there would be nothing
    // to misread.
    EXPECT_GE(records, 1u) << "the setter queued nothing";
    EXPECT_EQ(refusals.GetCount(), 0u);
  }
}

TEST_F(MultiplayerClientTest, NarrationGuardsFollowEachItem) {
  ConnectClient();
  Access::SetUserId(client_, 2);
  // While a narration plays, the narration decides what is shown. The user's shader change is
  // therefore held back, while the user's own head and hardware still go to the room.
  client_.SetIsNarrationPlaying(true);
  const size_t before = Access::CurrentDatagram(client_).size();
  client_.UpdateShaderVariant(3);
  EXPECT_EQ(Access::CurrentDatagram(client_).size(), before);
  client_.UpdateHeadTransform(glm::mat4(1.0f));
  // The maximum covers a datagram that had not been begun, which gains its 34-byte head first. The
  // record has 72 bytes, 64 of them the matrix.
  EXPECT_EQ(Access::CurrentDatagram(client_).size(), std::max<size_t>(before, 34) + 72);
  client_.UpdateHardwareType(4);
  EXPECT_EQ(Access::CurrentDatagram(client_).size(), std::max<size_t>(before, 34) + 72 + 9);

  // Ends the session but not the narration, so the client is now offline with the guard still on.
  client_.Disconnect();
  client_.UpdateHeadTransform(glm::mat4(2.0f));
  EXPECT_EQ(world_.GetField<float>(R::HeadTransform), 0.0f) << "offline narration: guarded";
}

TEST_F(MultiplayerClientTest, ValueRulesOfTheSpecialSetters) {
  ConnectClient();
  Access::SetUserId(client_, 2);
  // Reads the last four bytes of the datagram being filled, which are the value of the record
  // queued last.
  auto lastU32 = [this] {
    const std::vector<uint8_t> d = Access::CurrentDatagram(client_);
    return U32At(d.data(), d.size() - 4);
  };
  // The argument is the mask of all users and the client changes just the bit of its own slot,
  // here bit 2: 1010 becomes 1110. Closing clears that bit again and leaves the others.
  client_.UpdateAreMenusOpen(0b1010, true);
  EXPECT_EQ(lastU32(), 0b1110u);
  client_.UpdateAreMenusOpen(0b1110, false);
  EXPECT_EQ(lastU32(), 0b1010u);

  // Two more than the ten a record holds. The setter cuts the caller's vector itself, so the
  // caller sees what was sent.
  std::vector<glm::vec4> planes(12, glm::vec4(1.0f));
  client_.UpdateCutplanes(planes);
  EXPECT_EQ(planes.size(), 10u);
  std::vector<uint8_t> d = Access::CurrentDatagram(client_);
  // Ten planes of 16 bytes after a type and a count make 168 bytes, so the type stands 168 bytes
  // before the end and the count 164.
  EXPECT_EQ(U32At(d.data(), d.size() - 168), 203u);
  EXPECT_EQ(U32At(d.data(), d.size() - 164), 10u);
  // Too few are filled up with zero planes, again in the caller's own vector.
  std::vector<glm::vec4> three(3, glm::vec4(2.0f));
  client_.UpdateCutplanes(three);
  ASSERT_EQ(three.size(), 10u);
  EXPECT_EQ(three[9], glm::vec4(0.0f));

  // A negative id means that the server has not given a slot yet, so a record about this user
  // could not say whose it is.
  Access::SetUserId(client_, -1);
  const size_t size = Access::CurrentDatagram(client_).size();
  client_.UpdateIsMuted();
  EXPECT_EQ(Access::CurrentDatagram(client_).size(), size) << "no slot yet";

  // A name too long for one datagram goes as a fragment group, not a throw.
  const size_t queued = Access::Outgoing(client_).size();
  EXPECT_NO_THROW(client_.UpdateOpenedProject(std::string(2000, 'p')));
  // One for the datagram that was being filled and is pushed out first, then two fragments for the
  // name.
  EXPECT_EQ(Access::Outgoing(client_).size(), queued + 1 + 2);
}

TEST_F(MultiplayerClientTest, IdentityMeshTransformRemovesLocallyAndIsStillSent) {
  // Offline, so the setter changes the world's section directly and the removal can be read back
  // at once.
  client_.UpdateMeshTransforms("skull", glm::mat4(2.0f));
  NQSerialisation::MeshTransforms transforms;
  world_.GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, transforms);
  EXPECT_EQ(transforms.count("skull"), 1u);
  client_.UpdateMeshTransforms("skull", glm::mat4(1.0f));
  // Emptied first, so an entry from the first read cannot be mistaken for one that is still
  // stored.
  transforms.clear();
  world_.GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, transforms);
  EXPECT_EQ(transforms.count("skull"), 0u);

  ConnectClient();
  // Begins a datagram, which the transform then pushes out; that accounts for the first of the two
  // new entries.
  client_.UpdateShaderVariant(1);
  const size_t queued = Access::Outgoing(client_).size();
  // The client has no entry for this mesh to remove now, but the record still has to go out: for
  // the others in the room it is the removal.
  client_.UpdateMeshTransforms("skull", glm::mat4(1.0f));
  ASSERT_EQ(Access::Outgoing(client_).size(), queued + 2) << "previous datagram and one fragment";
  EXPECT_EQ(U32At(Access::Outgoing(client_).back().GetData(), 34), 519u);
}

TEST_F(MultiplayerClientTest, AMutedVoiceSendsSilenceButTheTrueMean) {
  ConnectClient();  // a user enters muted
  ASSERT_TRUE(client_.GetIsMuted());
  Access::SetUserId(client_, 2);
  // 1354 samples of two bytes are 2708 bytes, the largest buffer the setter accepts.
  std::vector<int16_t> samples(1354, -100);
  samples[0] = 1454;  // sum 1354 * 100 + 1554 - (-100 -> 100) = ...
  // The mean is taken over absolute values: 135300 + 1454 = 136754, and divided by 1354 that is
  // exactly 101. With the signs kept it would be negative.
  const int64_t sum = 1353 * 100 + 1454;
  client_.UpdateAudioBuffer(samples.data(), 2708, 12.5);
  // A reference to the client's queue, so its size further down includes whatever is added later.
  const auto& out = Access::Outgoing(client_);
  ASSERT_GE(out.size(), 2u);
  // The voice group: three fragments of type 400.
  std::vector<uint8_t> record;
  for (const Network::Packet& p : out) {
    // The queue holds other datagrams too. The size is tested first, so the type is read only
    // where there are bytes for it.
    if (p.GetSize() > 38 && U32At(p.GetData(), 34) == 400) {
      // As with other fragments, the type is part of the record only in fragment 0 and a repeated
      // copy in the rest.
      const size_t from = U16At(p.GetData(), 30) == 0 ? 34 : 38;
      record.insert(record.end(), p.GetData() + from, p.GetData() + p.GetSize());
    }
  }
  // Type, slot, an eight-byte time, the length of the voice and the voice itself. The slot is thus
  // at byte 4 and the length at byte 16.
  ASSERT_EQ(record.size(), 4u + 4 + 8 + 4 + 2708);
  EXPECT_EQ(U32At(record.data(), 4), 2u);
  EXPECT_EQ(U32At(record.data(), 16), 2708u);
  std::vector<uint8_t> voice(record.begin() + 20, record.end());
  // Scrambling a second time with the same key restores the bytes. They come out as zeros although
  // the samples were not, so muting happens before scrambling.
  NQ::ScrambleBuffer(voice.data(), voice.size(), MultiplayerClient::Endpoints().voiceKey.c_str());
  EXPECT_EQ(voice, std::vector<uint8_t>(2708, 0));
  const std::vector<uint8_t> d = Access::CurrentDatagram(client_);
  // The mean is queued separately as a small record of type 254 in the ordinary datagram, with its
  // value in the last four bytes.
  EXPECT_EQ(U32At(d.data(), d.size() - 12), 254u);
  EXPECT_EQ(static_cast<int32_t>(U32At(d.data(), d.size() - 4)), sum / 1354);

  const size_t queued = out.size();
  // One sample more than the limit. The vector holds only 2708 bytes, so the size has to be
  // refused before any sample is read.
  client_.UpdateAudioBuffer(samples.data(), 2710, 13.0);
  EXPECT_EQ(out.size(), queued) << "a voice buffer over 2708 bytes is refused";
}

TEST_F(MultiplayerClientTest, ARecordingHoldsOneEntryPerFrameAndLargeRecordsWhole) {
  // Started but not connected: a recording needs no server.
  client_.Init();
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  client_.Record(file);
  // A recording user has slot 0, which no server gives out, so the per-user setters have a slot to
  // write for.
  EXPECT_EQ(client_.GetUserId(), 0);
  // These two updates bring the recording's time to 1.0 before anything has been set, and they
  // leave no entry.
  client_.Update(0.5f);
  client_.Update(0.5f);
  client_.UpdateShaderVariant(4);
  EXPECT_EQ(WorldVariant(), 4) << "recording writes the world state";
  client_.UpdateOpenedProject("brain");
  // Is recorded like any other name but must not appear among the recorded projects below.
  client_.UpdateOpenedProject("\n");
  client_.Update(0.5f);
  // Too large for a datagram. A room would get it in fragments, while the recording takes it as
  // one entry.
  client_.UpdateShaderUniforms(std::string(3000, 'u'));
  client_.Update(0.5f);
  EXPECT_EQ(client_.GetRecordedProjects(), std::set<std::string>{"brain"});

  // The head of an entry: its time and the number of bytes that follow.
  struct Entry {
    double time;
    uint32_t length;
  };
  std::vector<Entry> entries;
  file.Seek(0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
  for (size_t at = 0; at < file.GetSize();) {
    Entry e{};
    // Read field by field, because in the file the two take 12 bytes while the struct may be
    // padded to 16.
    std::memcpy(&e.time, bytes + at, 8);
    e.length = U32At(bytes, at + 8);
    entries.push_back(e);
    at += 12 + e.length;
  }
  // Nothing is recorded before the first datagram is begun; then every
  // frame leaves an entry, the large record goes whole between them.
  const std::vector<uint32_t> lengths = {8 + 13 + 9, 0, 4 + 4 + 3000, 0};
  // The large record is written when it is set, between two updates, so it still has the time 1.5
  // of the update before it.
  const std::vector<double> times = {1.5, 1.5, 1.5, 2.0};
  ASSERT_EQ(entries.size(), lengths.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].length, lengths[i]) << i;
    EXPECT_DOUBLE_EQ(entries[i].time, times[i]) << i;
  }
}

TEST_F(MultiplayerClientTest, TCPMessagesApplyWhenComplete) {
  ConnectClient();
  multiplayer_test::Bytes message;
  // The length counts its own eight bytes as well: 8 + 4 + 4 = 16.
  message.Put(uint64_t{16}).Put(uint32_t{206}).Put(int32_t{31});
  multiplayer_test::Bytes stream;
  // A length of 0 is a message without content, which the reader has to step over to reach the
  // next one.
  stream.PutBytes(message.Get()).Put(uint64_t{0});  // and a keep-alive
  // Five bytes do not even complete the length, so the client has to keep them until more arrives.
  std::vector<uint8_t> half(message.Get().begin(), message.Get().begin() + 5);
  stream.PutBytes(half);
  Access::ProcessTCPPacket(client_, FromServer(stream.Get()));
  EXPECT_EQ(WorldVariant(), 31);
  // Set back, so the second 31 can come only from the message that was split.
  world_.SetField(R::ShaderVariant, int32_t{0});
  std::vector<uint8_t> rest(message.Get().begin() + 5, message.Get().end());
  Access::ProcessTCPPacket(client_, FromServer(rest));
  EXPECT_EQ(WorldVariant(), 31);
}

TEST_F(MultiplayerClientTest, SeededRandomDatagramsNeverCrashAndHoldBoundedMemory) {
  ConnectClient();
  // A fixed seed makes a failing round repeat with the same bytes.
  std::mt19937 random(4646);
  Head g;
  g.type = 'g';
  const std::vector<uint8_t> valid = Datagram(g, FullSnapshot(3, 1, 9));
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes;
    // Three kinds in turn: noise behind a valid magic, a real snapshot with damaged bytes, and a
    // well-formed head with random fields and payload. Each gets further into the client than the
    // one before.
    switch (round % 3) {
      case 0: {
        bytes.resize(random() % 1500);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        if (bytes.size() >= 4) std::memcpy(bytes.data(), "vq01", 4);
        break;
      }
      case 1: {
        bytes.assign(valid.begin(), valid.begin() + std::min<size_t>(valid.size(), 1400));
        for (int flips = 0; flips < 4; ++flips) {
          // Touches bytes 4 to 63, so the magic survives while the head and the start of the
          // payload are damaged, where types, sizes and ids lie.
          bytes[4 + random() % 60] = static_cast<uint8_t>(random());
        }
        break;
      }
      default: {
        Head h;
        h.type = (random() % 2) ? 'h' : 'g';
        h.sequence = random();
        // About a third of the groups claim size 0, a value that a random 16-bit number would
        // hardly ever give.
        h.groupSize = static_cast<uint16_t>(random() % 3 == 0 ? 0 : random());
        h.groupID = static_cast<uint16_t>(random() % 70);
        std::vector<uint8_t> payload(random() % 1366);
        for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
        if (payload.size() >= 8) {
          // Picks types from 201 to 270, so many records reach a real processor instead of being
          // refused by their type.
          const uint32_t type = 201 + random() % 70;
          std::memcpy(payload.data(), &type, 4);
        }
        bytes = Datagram(h, payload);
        break;
      }
    }
    Access::ProcessUDPPacket(client_, FromServer(bytes));
    // The limits are checked after each datagram and not just at the end, so a short peak is
    // noticed too. Groups that never complete must be given up for new ones, or random ids would
    // fill the memory.
    ASSERT_LE(Access::HeldSnapshotGroups(client_), 8u);
    // The allowance of 1400 bytes beyond the 12 MiB is one more datagram.
    ASSERT_LE(Access::HeldSnapshotBytes(client_), (12u << 20) + 1400);
    ASSERT_LE(Access::HeldRecordBytes(client_), 16u << 20);
  }
  SUCCEED() << client_.GetDroppedInputCount() << " dropped";
}

}  // namespace
