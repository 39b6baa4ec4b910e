// Sharing user geometry as text: what is sent, how peers' texts replay into
// the Core's renderer, which slots replay, and the narrator's geometry
// replayed from a narration.
#include "geometryrenderer/usergeometry/usergeometrysync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometryroom.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "narration/narrationplayer.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/userfolders.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using R = GeometryRenderer;

// A room without a network: the getters return whatever the test put in the public fields, and
// each text handed over is kept in order in sent. With the defaults the client is idle and no
// narration runs, so nothing is sent or replayed.
class FakeRoom : public UserGeometryRoom {
 public:
  int32_t GetClientState() const override { return clientState; }
  uint32_t GetUserId() const override { return userId; }
  uint32_t GetClientSlots() const override { return slots; }
  int32_t GetNarrationState() const override { return narrationState; }
  void UpdateUserGeometry(const std::string& text) override { sent.push_back(text); }

  // The values that matter to these tests: 0 is idle, 2 and 4 replay the peers' geometry, and 3 is
  // recording, which replays nothing.
  int32_t clientState = 0;
  uint32_t userId = 0;
  // A bit mask in which bit n stands for slot n, so 1u << 5 marks slot 5 as occupied.
  uint32_t slots = 0;
  // 2 and 3 replay geometry; 1 is recording a narration and replays nothing.
  int32_t narrationState = 0;
  std::vector<std::string> sent;
};

// The sync and the renderer belong to the same Core: the sync reads the renderer's pending
// vertices when it records, and adds to that renderer when it parses or receives.
class UserGeometrySyncTest : public testing::Test {
 protected:
  GeometryRenderer& Renderer() { return *core_.GetGeometryRenderer(); }
  UserGeometrySync& Sync() { return *core_.GetUserGeometrySync(); }
  // Fills the list that ReceiveUserGeometry reads, where the position in the list is the slot
  // number.
  void SetSlotTexts(const std::vector<std::string>& texts) {
    core_.GetWorldState()->GetStateBuffer().SetStringList(StateBuffer::UserGeometry, texts);
  }

  Core core_{glm::ivec2(96, 96), true, false};
};

// One line entry per slot, at x = the slot number.
std::string SlotLine(int slot) {
  // Slot 5 gives two vertices at x = 5, with y = 0 and y = 1, closed by the tag l: so that the
  // parser makes one glow line of them.
  return std::to_string(slot) + ".000,0.000,0.000,0.010,255,0,0,255;" + std::to_string(slot) +
         ".000,1.000,0.000,0.010,255,0,0,255;l:";
}

TEST_F(UserGeometrySyncTest, ALineDrawnThroughTheSyncIsRecordedAsItsExactText) {
  Renderer().AddVertex(glm::vec3(1.0f, 2.0f, 3.0f), 0.01f, glm::ivec3(255, 0, 0));
  Renderer().AddVertex(glm::vec3(1.5f, 2.0f, 3.0f), 0.01f, glm::ivec3(255, 0, 0));
  // The sync's End comes before the renderer's. It writes out the vertices that are still pending,
  // and once the renderer has ended them there would be nothing left but the tag.
  Sync().EndLines();
  Renderer().EndLines();
  // The size 0.0004 shows the rounding to three decimals: it is written as 0.000.
  Renderer().AddVertex(glm::vec3(0.0f), 0.0004f, glm::ivec4(1, 2, 3, 4));
  Sync().EndSpheres();
  Renderer().EndSpheres();
  Sync().EndPoints();  // nothing pending: the tag alone
  EXPECT_EQ(Sync().GetText(),
            "1.000,2.000,3.000,0.010,255,0,0,255;1.500,2.000,3.000,0.010,255,0,0,255;l:"
            "0.000,0.000,0.000,0.000,1,2,3,4;s:p:");
}

TEST_F(UserGeometrySyncTest, ALocalSinkRecordsTagsOnlyAndIsNeverSent) {
  Renderer().AddVertex(glm::vec3(1.0f), 0.01f, glm::ivec3(255));
  // This sync is not tied to the Core, so the vertex pending in the Core's renderer does not reach
  // its text and the tags stand alone.
  UserGeometrySync sink;
  sink.EndLines();
  sink.EndCylinders();
  EXPECT_EQ(sink.GetText(), "l:c:");
  // Without a room the text is still emptied, so it does not grow from frame to frame.
  sink.SendUserGeometry();
  EXPECT_EQ(sink.GetText(), "");
}

TEST_F(UserGeometrySyncTest, TheTextGoesToTheRoomOnlyWhileInARoomOrRecordingAndIsEmptiedEachFrame) {
  FakeRoom room;
  // The sync keeps the pointer and asks the room again on each call, so the tests can change the
  // fields after this point.
  Sync().SetRoom(&room);
  for (int32_t state : {0, 1, 2, 3, 4}) {
    room.clientState = state;
    Sync().EndPoints();
    Sync().SendUserGeometry();
    EXPECT_EQ(Sync().GetText(), "");
  }
  // Five states but two texts: in the other three the text was dropped, not held back for a later
  // send.
  EXPECT_THAT(room.sent, ElementsAre("p:", "p:"));
  room.clientState = 2;
  Sync().SendUserGeometry();  // an empty text is sent too while active
  EXPECT_THAT(room.sent, ElementsAre("p:", "p:", ""));
}

TEST_F(UserGeometrySyncTest, ParsingReplaysEachGroupWithTheRenderersEndAndSendsNothingBack) {
  Sync().ParseUserGeometry(
      "1.000,2.000,3.000,0.010,255,0,0,255;1.500,2.000,3.000,0.010,255,0,0,255;l:"
      "0.000,0.000,0.000,0.020,0,255,0,128;p:"
      "0.000,0.000,1.000,0.030,0,0,255,255;0.000,1.000,1.000,0.030,0,0,255,255;c:"
      "2.000,0.000,0.000,0.040,9,9,9,9;s:");
  // The groups share one run of vertices: the line takes 0 and 1, the point 2, the cylinder 3 and
  // 4, and the sphere 5.
  EXPECT_THAT(Renderer().GetIndices(R::GlowLines), ElementsAre(0, 1));
  EXPECT_THAT(Renderer().GetIndices(R::GlowPoints), ElementsAre(2));
  EXPECT_THAT(Renderer().GetIndices(R::GlowCylinders), ElementsAre(3, 4));
  EXPECT_THAT(Renderer().GetIndices(R::LitSpheres), ElementsAre(5));
  const GeometryVertex& point = Renderer().GetVertices()[2];
  EXPECT_FLOAT_EQ(point.size, 0.02f);
  EXPECT_THAT(point.color, ElementsAre(0, 255, 0, 128));
  // Replay ends each group on the renderer and not through the sync. Otherwise the peers' geometry
  // would be recorded here and go out again as this user's own.
  EXPECT_EQ(Sync().GetText(), "");
}

// The vertex count includes vertices left pending, so a row can expect two vertices and no line
// indices.
struct ParseCase {
  const char* name;
  std::string text;
  size_t vertices;
  size_t lineIndices;
  bool logsBadVertex;
};

// Two kinds of fault behave differently. An entry with too few fields stops its group and is
// logged, while an entry with an unreadable value is skipped without a message and its neighbours
// are kept.
TEST_F(UserGeometrySyncTest, MalformedTextsAddOnlyWhatPrecedesTheFaultAndNeverThrow) {
  const std::string good = "1.000,2.000,3.000,0.010,255,0,0,255;";
  const std::string seven = "1.000,2.000,3.000,0.010,255,0,0;";
  // In the row with two good entries, a short one and another good one, the last is dropped too.
  // That leaves 2 vertices, and the tag still makes them one line with 2 indices.
  const std::vector<ParseCase> cases = {
      {"empty", "", 0, 0, false},
      {"only colons", ":::", 0, 0, false},
      {"points tag alone", "p:", 0, 0, false},
      {"seven fields stop the group, its tag still ends it", good + good + seven + good + "l:", 2, 2, true},
      {"the next group reads again", seven + good + "l:" + good + good + "l:", 2, 2, true},
      {"a word in a field skips that entry", good + "x,2,3,0.01,255,0,0,255;" + good + "l:", 2, 2, false},
      {"a colour beyond int skips that entry", good + "1,2,3,0.01,99999999999,0,0,255;" + good + "l:", 2, 2, false},
      {"an infinite position skips that entry", good + "inf,2,3,0.01,255,0,0,255;" + good + "l:", 2, 2, false},
      {"an empty field skips that entry", good + ",2,3,0.01,255,0,0,255;" + good + "l:", 2, 2, false},
      {"an unknown tag leaves its vertices pending", good + good + "q:", 2, 0, false},
      {"no tag separator at all", good + good, 2, 0, false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one renderer. A full clear also removes vertices that an unknown or absent
    // tag left pending, which would otherwise join the next row's line.
    Renderer().Clear(false);
    // A new capture for each row, so that a message from an earlier row is not counted again.
    testing_support::LogCapture log;
    EXPECT_NO_THROW(Sync().ParseUserGeometry(c.text));
    EXPECT_EQ(Renderer().GetVertices().size(), c.vertices);
    EXPECT_EQ(Renderer().GetIndices(R::GlowLines).size(), c.lineIndices);
    EXPECT_EQ(log.Contains("Bad vertex while parsing user geometry string."), c.logsBadVertex);
  }
}

TEST_F(UserGeometrySyncTest, OneTextAddsAtMostTheVertexCap) {
  std::string text;
  // Five entries more than the cap. The surplus is dropped, but the tag after it is still read, so
  // all the vertices that were kept become points.
  for (uint32_t i = 0; i < UserGeometrySync::kMaxVerticesPerText + 5; ++i) text += "0,0,0,0.01,1,1,1,1;";
  text += "p:";
  Sync().ParseUserGeometry(text);
  EXPECT_EQ(Renderer().GetVertices().size(), UserGeometrySync::kMaxVerticesPerText);
  EXPECT_EQ(Renderer().GetIndices(R::GlowPoints).size(), UserGeometrySync::kMaxVerticesPerText);
}

// The x of every replayed line's first vertex names its slot.
std::vector<float> ReplayedSlots(const GeometryRenderer& renderer) {
  std::vector<float> slots;
  const auto& indices = renderer.GetIndices(R::GlowLines);
  // Each line has two indices, so a step of 2 visits the first end of each. Indices 0, 1, 2, 3
  // read vertices 0 and 2.
  for (size_t i = 0; i < indices.size(); i += 2) slots.push_back(renderer.GetVertices()[indices[i]].position.x);
  return slots;
}

TEST_F(UserGeometrySyncTest, OccupiedPeerSlotsReplaySkippingTheOwnAndFreeSlots) {
  std::vector<std::string> texts(32);
  // Every slot has a text, so a slot that stays out of the result was skipped by the mask or as
  // the user's own, not for want of geometry.
  for (int slot = 0; slot < 32; ++slot) texts[slot] = SlotLine(slot);
  SetSlotTexts(texts);
  FakeRoom room;
  room.userId = 1;
  // Occupied are 0, 1, 5 and 31. Slot 1 is the user's own, which leaves 0, 5 and 31. The shift is
  // unsigned because bit 31 is the top bit of the mask.
  room.slots = (1u << 0) | (1u << 1) | (1u << 5) | (1u << 31);
  Sync().SetRoom(&room);

  Sync().ReceiveUserGeometry();  // idle client, no narration: nothing
  EXPECT_THAT(Renderer().GetVertices(), IsEmpty());

  for (int32_t state : {2, 4}) {
    room.clientState = state;
    Renderer().Clear(false);
    Sync().ReceiveUserGeometry();
    EXPECT_THAT(ReplayedSlots(Renderer()), ElementsAre(0.0f, 5.0f, 31.0f));
  }
  room.clientState = 3;  // recording replays nothing
  // Without this clear the lines replayed for the previous state would still be there and hide the
  // result.
  Renderer().Clear(false);
  Sync().ReceiveUserGeometry();
  EXPECT_THAT(Renderer().GetVertices(), IsEmpty());
}

TEST_F(UserGeometrySyncTest, SlotZeroReplaysDuringANarrationEvenWhenItIsNotAPeer) {
  std::vector<std::string> texts(32);
  texts[0] = SlotLine(0);
  texts[3] = SlotLine(3);
  SetSlotTexts(texts);
  FakeRoom room;
  room.userId = 0;  // slot 0 is also this user's own
  room.slots = 1u << 3;
  Sync().SetRoom(&room);
  // The client state stays 0 throughout, so the narration alone turns the replay on. Slot 0 comes
  // through although it is the user's own and its bit is not set; slot 3 comes through as a peer.
  for (int32_t narration : {2, 3}) {
    room.narrationState = narration;
    Renderer().Clear(false);
    Sync().ReceiveUserGeometry();
    EXPECT_THAT(ReplayedSlots(Renderer()), ElementsAre(0.0f, 3.0f));
  }
  room.narrationState = 1;  // recording a narration replays nothing
  Renderer().Clear(false);
  Sync().ReceiveUserGeometry();
  EXPECT_THAT(Renderer().GetVertices(), IsEmpty());
}

}  // namespace

namespace {

// The Core's own room: its multiplayer client. In a room the text goes out
// as the user's UserGeometry item; offline nothing is sent.
TEST(UserGeometrySyncRoomTest, TheCoresClientCarriesTheTextInARoomOnly) {
  Core core(glm::ivec2(96, 96), true, false);
  MultiplayerClient& client = *core.GetMultiplayerClient();
  UserGeometrySync& sync = *core.GetUserGeometrySync();
  sync.EndPoints();
  // Offline, this also empties the text, so the tag recorded above is not part of what is sent
  // after connecting.
  sync.SendUserGeometry();
  EXPECT_TRUE(MultiplayerClientTestAccess::Outgoing(client).empty());

  MultiplayerClient::Endpoints endpoints;
  endpoints.clientTCPFirstPort = 0;  // no fixed local port on this machine
  endpoints.clientTCPLastPort = 0;
  client.SetEndpoints(endpoints);
  client.Init();
  ServerInfo server;
  server.address = 0x7F000001;
  client.Connect(server, "");
  // The test starts no server to assign an id, so it is set directly. The same 4 is expected as
  // the slot in the packet below.
  MultiplayerClientTestAccess::SetUserId(client, 4);
  sync.EndPoints();
  sync.SendUserGeometry();
  const auto& out = MultiplayerClientTestAccess::Outgoing(client);
  ASSERT_FALSE(out.empty());
  // The newest packet is the one to read, since connecting may have queued others before it.
  const Network::Packet& record = out.back();
  uint32_t type = 0;
  uint32_t slot = 0;
  // Offset 34 is not a multiple of four, so the bytes are copied out instead of being read through
  // a uint32_t pointer.
  std::memcpy(&type, record.GetData() + 34, 4);
  std::memcpy(&slot, record.GetData() + 38, 4);
  EXPECT_EQ(type, 505u);
  EXPECT_EQ(slot, 4u);
}

// The narrator drew a line while recording; the Core's own room replays it
// from the narration while it plays or is paused, and not once it stops.
TEST(UserGeometrySyncRoomTest, TheCoresRoomReplaysTheNarratorsLineFromANarration) {
  // Declared before the Core, so the folders are redirected before the Core starts and stay so
  // until it has been destroyed.
  testing_support::RedirectedUserFolders folders;
  Core core(glm::ivec2(96, 96), true, false);
  GeometryRenderer& renderer = *core.GetGeometryRenderer();
  UserGeometrySync& sync = *core.GetUserGeometrySync();
  ASSERT_TRUE(testing_support::RecordNarration(core, "Line", [&] {
    renderer.AddVertex(glm::vec3(7.0f, 0.0f, 0.0f), 0.01f, glm::ivec3(255, 0, 0));
    renderer.AddVertex(glm::vec3(7.0f, 1.0f, 0.0f), 0.01f, glm::ivec3(255, 0, 0));
    sync.EndLines();
    renderer.EndLines();
    sync.SendUserGeometry();
  }));
  renderer.Clear(false);
  // Empties the live slot texts, so that a line seen below can have come from nowhere but the
  // narration.
  core.GetWorldState()->GetStateBuffer().SetStringList(StateBuffer::UserGeometry, {});

  ASSERT_TRUE(testing_support::ReplayNarration(core, "Line", 0.5f));
  NarrationPlayer& player = *core.GetNarrationPlayer();
  // Playing is checked first and paused second, because the pause acts on the narration that is
  // already running.
  for (const bool paused : {false, true}) {
    if (paused) {
      ASSERT_TRUE(player.PausePlaying());
    }
    renderer.Clear(false);
    sync.ReceiveUserGeometry();
    // The narrator's line stands at x = 7, so ReplayedSlots returns that x here and not a slot
    // number.
    EXPECT_THAT(ReplayedSlots(renderer), ElementsAre(7.0f)) << "paused " << paused;
  }
  ASSERT_TRUE(player.StopPlaying());
  // Removes the line replayed while paused, so that an empty renderer shows that stopping ended
  // the replay.
  renderer.Clear(false);
  sync.ReceiveUserGeometry();
  EXPECT_THAT(renderer.GetVertices(), IsEmpty());
}

}  // namespace
