// Freehand strokes on a live manager without GL: brush settings, what is
// saved and when, undo and redo, the room's own slot and the clear event,
// remote events through the world state, and the render batch.
#include "foundation/drawings/manager/drawingmanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "projectfileio/metadatafixture.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"

namespace {

using DN = DrawingNodes;

// The nodes share x and the stroke id and differ only in y, which counts up from 0. StrokeAt(0,
// 5)[0] and StrokeAt(0, 5)[1] are therefore two distinct events of one stroke, at (0, 0, 0) and
// (0, 1, 0).
DN::Stroke StrokeAt(float x, uint16_t strokeId, int nodes = 2) {
  DN::Stroke stroke;
  for (int i = 0; i < nodes; ++i) {
    stroke.push_back(DN::MakeNode({x, static_cast<float>(i), 0}, {0, 0, 1}, {0, 240, 15}, 0.01f, strokeId,
                                  DN::kPointAdded, 1));
  }
  return stroke;
}

// Members are built in the order declared, so the core exists before the client reference and the
// manager that points to it, and the fixture before the accessor it creates. The database is
// injected in the constructor body, when all of them are ready.
class DrawingManagerTest : public testing::Test {
 protected:
  DrawingManagerTest() { m_manager.InjectDB(m_db); }
  // The body runs before any member is destroyed, so the manager and the core are torn down with
  // the client offline again.
  ~DrawingManagerTest() override { Seat(MultiplayerClient::Offline, -1, 0); }
  // Writes the client's fields directly, without a connection. Bit n of the slots stands for slot
  // n: 0b101 marks 0 and 2 as occupied.
  void Seat(MultiplayerClient::State state, int32_t user, uint32_t slots) {
    MultiplayerClientTestAccess::SetState(m_client, state);
    MultiplayerClientTestAccess::SetUserId(m_client, user);
    MultiplayerClientTestAccess::SetClientSlots(m_client, slots);
  }
  // The stored list's stroke count, or -1 when nothing is stored.
  int32_t StoredStrokes() const {
    std::string bytes;
    // A value too short to hold the count is also reported as -1, while a stored empty list gives
    // 0. The tests rely on that difference.
    if (!m_db.Get("default::drawings", bytes) || bytes.size() < 4) return -1;
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    return count;
  }
  // Hands over a full list in which the other slots hold default nodes, so an event published
  // earlier for another slot is not repeated.
  void Publish(int slot, const DN::Node& event) {
    std::vector<DN::Node> events(StrokeSlots::kSlotCount);
    events[slot] = event;
    m_core.GetWorldState()->GetStateBuffer().SetDrawingPoints(StateBuffer::DrawingPoints, events);
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  Core m_core{glm::ivec2(96, 96), true, false};
  MultiplayerClient& m_client = *m_core.GetMultiplayerClient();
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  DrawingManager m_manager{&m_core};
};

TEST_F(DrawingManagerTest, BrushSettingsStartAtTheFirstColourAndTheCubeAndWrapAroundTheTable) {
  for (bool hand : {true, false}) {
    EXPECT_EQ(m_manager.GetBrushColor(hand), glm::ivec3(255, 0, 15));
    EXPECT_EQ(m_manager.GetBrushType(hand), 1);
  }
  // Wrapping goes to the opposite end of the eight entries and is no modulo: 12 gives 0, not 4,
  // and -5 gives 7, not 3.
  const struct {
    int32_t given;
    int32_t stored;
  } cases[] = {{8, 0}, {-1, 7}, {3, 3}, {12, 0}, {-5, 7}};
  for (const auto& c : cases) {
    m_manager.SetBrushColorIndex(c.given, true);
    EXPECT_EQ(m_manager.GetBrushColorIndex(true), c.stored) << c.given;
  }
  // The hands keep separate indices, so the calls above for one leave the other at its start
  // value.
  EXPECT_EQ(m_manager.GetBrushColorIndex(false), 0);
  m_manager.SetBrushColorIndex(3, false);
  EXPECT_EQ(m_manager.GetBrushColor(false), glm::ivec3(0, 240, 15));
  m_manager.SetBrushColorIndexUnchecked(7, true);
  EXPECT_EQ(m_manager.GetBrushColorIndex(true), 7);
  // The unchecked setter takes an index outside the table; reading the colour then falls back to
  // the first entry.
  m_manager.SetBrushColorIndexUnchecked(42, true);
  EXPECT_EQ(m_manager.GetBrushColor(true), glm::ivec3(255, 0, 15));
  EXPECT_EQ(m_manager.GetBrushTexture(true), nullptr);  // no GL here
}

TEST_F(DrawingManagerTest, WithoutARoomEveryStepRewritesTheStoredList) {
  m_manager.AddStroke(StrokeAt(0, 1));
  EXPECT_EQ(StoredStrokes(), 1);
  m_manager.AddStroke(StrokeAt(1, 2));
  EXPECT_EQ(StoredStrokes(), 2);
  m_manager.Undo();
  EXPECT_EQ(StoredStrokes(), 1);
  m_manager.Redo();
  EXPECT_EQ(StoredStrokes(), 2);
  ASSERT_EQ(m_manager.GetCurrentUserDrawings().size(), 2u);
  EXPECT_EQ(m_manager.GetCurrentUserDrawings()[1][0].strokeID, 2);

  // Passing false also rewrites the stored value: the key stays and holds just a zero count, four
  // zero bytes.
  m_manager.ClearDrawings(false);
  std::string bytes;
  m_db.Get("default::drawings", bytes);
  EXPECT_EQ(bytes, std::string(4, '\0'));
  // The list is empty after the clear, so one undo brings back both strokes, not only the last,
  // and stores them again.
  m_manager.Undo();
  EXPECT_EQ(m_manager.GetCurrentUserDrawings().size(), 2u);
  EXPECT_EQ(StoredStrokes(), 2);

  // A second manager starts with no strokes of its own, so the two it reports can only come from
  // the database it is given.
  DrawingManager reopened(&m_core);
  reopened.InjectDB(m_db);
  EXPECT_EQ(reopened.GetCurrentUserDrawings().size(), 2u);
}

// A host's stroke without points, or with a value that is not finite, was
// stored and loaded with every opening, drawn nowhere.
TEST_F(DrawingManagerTest, AStrokeWithoutPointsOrWithAValueThatIsNotFiniteIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<DN::Stroke> refused{DN::Stroke()};
  for (int value : {0, 4, 8, 9}) {
    DN::Stroke stroke = StrokeAt(0, 1, 3);
    // Only the middle one of three nodes is spoiled, so a check of the first or last point alone
    // would miss it. Indices 0, 4 and 8 get NaN, and 9 gets infinity.
    stroke[1].values[value] = value % 2 == 0 ? nan : inf;
    refused.push_back(stroke);
  }
  for (const DN::Stroke& stroke : refused) EXPECT_FALSE(m_manager.AddStroke(stroke)) << stroke.size();
  EXPECT_TRUE(m_manager.GetCurrentUserDrawings().empty());
  EXPECT_EQ(StoredStrokes(), -1) << "nothing stored";
  EXPECT_TRUE(m_log.Contains("A stroke with a point that is not finite is refused"));
  EXPECT_TRUE(m_log.Contains("A stroke without points is refused"));
  // A valid stroke is still accepted after the refusals, and the count of 1 shows that none of
  // them was kept.
  EXPECT_TRUE(m_manager.AddStroke(StrokeAt(0, 1)));
  EXPECT_EQ(StoredStrokes(), 1);
}

TEST_F(DrawingManagerTest, UndoWithNothingToUndoStillStoresAndAKeptClearDoesNot) {
  m_manager.Undo();
  // The undo changes nothing in memory but still writes the empty list, which turns -1 into 0.
  EXPECT_EQ(StoredStrokes(), 0);
  m_manager.AddStroke(StrokeAt(0, 1));
  // Passing true empties the list in memory and leaves the stored one as it was, with its one
  // stroke.
  m_manager.ClearDrawings(true);
  EXPECT_TRUE(m_manager.GetCurrentUserDrawings().empty());
  EXPECT_EQ(StoredStrokes(), 1);
}

TEST_F(DrawingManagerTest, EraseRemovesOneStrokeAndIgnoresAnIndexOutsideTheList) {
  m_manager.AddStroke(StrokeAt(0, 1));
  m_manager.AddStroke(StrokeAt(1, 2));
  // With two strokes the valid indices are 0 and 1, so 2 is the first one past the end.
  for (int32_t index : {-1, 2, 1000}) m_manager.EraseStroke(index);
  EXPECT_EQ(m_manager.GetCurrentUserDrawings().size(), 2u);
  m_manager.EraseStroke(0);
  ASSERT_EQ(m_manager.GetCurrentUserDrawings().size(), 1u);
  EXPECT_EQ(m_manager.GetCurrentUserDrawings()[0][0].strokeID, 2);
  EXPECT_EQ(StoredStrokes(), 1);
}

TEST_F(DrawingManagerTest, InARoomStrokesGoToTheOwnSlotUnsavedAndAClearIsPublished) {
  // User 1 owns slot 1; the mask marks slots 0 and 1 as occupied.
  Seat(MultiplayerClient::Connected, 1, 0b11);
  m_manager.AddStroke(StrokeAt(0, 1));
  EXPECT_EQ(m_manager.GetSlots().Slot(1).size(), 1u);
  EXPECT_TRUE(m_manager.GetSlots().Slot(0).empty());
  EXPECT_EQ(StoredStrokes(), -1);
  m_manager.Undo();
  EXPECT_EQ(StoredStrokes(), -1);
  // Puts the undone stroke back, so that the clear below has something to remove.
  m_manager.Redo();
  m_manager.ClearDrawings(false);
  EXPECT_TRUE(m_manager.GetSlots().Slot(1).empty());
  // Recording through the client, the event lands in the own entry of the
  // local world state.
  Seat(MultiplayerClient::Recording, 1, 0b11);
  // The own entry first gets a point at (5, 0, 0); the zero position, normal and colour read below
  // then prove that the clear event replaced it.
  Publish(1, StrokeAt(5, 9)[0]);
  m_manager.ClearDrawings(false);
  std::vector<DN::Node> events;
  m_core.GetWorldState()->GetStateBuffer().ReadDrawingSection(StateBuffer::DrawingPoints, events);
  ASSERT_EQ(events.size(), 32u);
  EXPECT_EQ(events[1].action, DN::kClear);
  EXPECT_EQ(DN::Position(events[1]), glm::vec3(0.0f));
  EXPECT_EQ(DN::Normal(events[1]), glm::vec3(0.0f));
  EXPECT_EQ(DN::Color(events[1]), glm::vec3(0.0f));
}

TEST_F(DrawingManagerTest, OtherUsersEventsFillTheirSlotsWhileTheirBitIsSet) {
  Seat(MultiplayerClient::Connected, 0, 0b101);
  Publish(2, StrokeAt(0, 5)[0]);
  m_manager.ReceiveWorldStateDrawings();
  // The same stroke id with another position is a new event and extends the stroke; id 6 below
  // starts a second one. Slot 2 thus ends with two strokes, the first with two nodes.
  Publish(2, StrokeAt(0, 5)[1]);
  m_manager.ReceiveWorldStateDrawings();
  Publish(2, StrokeAt(3, 6)[0]);
  m_manager.ReceiveWorldStateDrawings();
  ASSERT_EQ(m_manager.GetSlots().Slot(2).size(), 2u);
  EXPECT_EQ(m_manager.GetSlots().Slot(2)[0].size(), 2u);
  Publish(1, StrokeAt(0, 5)[0]);  // bit 1 clear
  m_manager.ReceiveWorldStateDrawings();
  EXPECT_TRUE(m_manager.GetSlots().Slot(1).empty());
  Publish(0, StrokeAt(0, 5)[0]);  // our own
  m_manager.ReceiveWorldStateDrawings();
  EXPECT_TRUE(m_manager.GetSlots().Slot(0).empty());
  // The own event is remembered as seen, though its point is not added to the slot.
  EXPECT_EQ(m_manager.GetSlots().GetLastEvent(0).strokeID, 5);
}

TEST_F(DrawingManagerTest, WithoutACurrentProjectAFrameEmptiesEverySlot) {
  m_manager.AddStroke(StrokeAt(0, 1));
  // The first stroke was added locally and the next arrives as a remote event, so the frame has
  // both kinds to empty.
  Seat(MultiplayerClient::Connected, 0, 0b101);
  Publish(2, StrokeAt(0, 5)[0]);
  m_manager.ReceiveWorldStateDrawings();
  m_manager.Update(0.016f);
  for (int slot = 0; slot < StrokeSlots::kSlotCount; ++slot) EXPECT_TRUE(m_manager.GetSlots().Slot(slot).empty());
  EXPECT_TRUE(m_manager.GetBatchVertices().empty());
}

TEST_F(DrawingManagerTest, ADamagedDrawingSectionIsSkippedWithAWarning) {
  Seat(MultiplayerClient::Connected, 0, 0b101);
  StateBuffer& buffer = m_core.GetWorldState()->GetStateBuffer();
  // Overwrites the count at the start of the section with 1048576, far beyond the 32 events it
  // holds, so the read has to fail on the count.
  const int32_t count = 1 << 20;
  buffer.m_data.Seek(buffer.m_sectionOffsets[StateBuffer::DrawingPoints]);
  buffer.m_data.Write(reinterpret_cast<const char*>(&count), sizeof(count));
  m_manager.ReceiveWorldStateDrawings();
  EXPECT_TRUE(m_log.Contains("drawing events"));
}

TEST_F(DrawingManagerTest, TheBatchGetsOneIndexListPerFinishedStrokeAndResetEmptiesIt) {
  m_manager.AddStrokePoint({0, 0, 0}, 0.1f, {0, 240, 15}, {0, 0, 1});
  m_manager.FinishBatchStroke();
  m_manager.AddBatchBrushType(0);
  // The second stroke's indices start again at 0, since each stroke has its own vertex list. The
  // red value 300 does not fit a byte.
  for (int i = 0; i < 5; ++i) m_manager.AddStrokePoint({0, 0, float(i)}, 0.1f, {300, 1, 2}, {0, 0, 1});
  m_manager.FinishBatchStroke();
  m_manager.AddBatchBrushType(1);
  m_manager.FinishBatchStroke();  // nothing added since: no third stroke
  ASSERT_EQ(m_manager.GetBatchIndices().size(), 2u);
  EXPECT_EQ(m_manager.GetBatchIndices()[0], std::vector<uint32_t>{0});
  EXPECT_EQ(m_manager.GetBatchIndices()[1], (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  const DrawingManager::BrushVertex& vertex = m_manager.GetBatchVertices()[1][0];
  // The colour keeps its low byte and is not clamped: 300 becomes 44, not 255. The fourth
  // component is filled in by the batch, as the given colour has only three.
  EXPECT_EQ(vertex.color[0], 300 & 0xFF);
  EXPECT_EQ(vertex.color[3], 255);
  // Brush types run parallel to the strokes: entry i belongs to index list i, so one has to be
  // added per finished stroke.
  EXPECT_EQ(m_manager.GetBatchBrushTypes(), (std::vector<int32_t>{0, 1}));
  m_manager.ResetBatch();
  EXPECT_TRUE(m_manager.GetBatchVertices().empty());
  EXPECT_TRUE(m_manager.GetBatchIndices().empty());
  EXPECT_TRUE(m_manager.GetBatchBrushTypes().empty());
}

}  // namespace
