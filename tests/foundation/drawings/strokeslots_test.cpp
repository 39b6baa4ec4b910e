// The per-user stroke slots: remote drawing events (new or repeated, own
// or excluded slots, erase radius) and undo and redo of the own list.
#include "foundation/drawings/strokeslots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DN = DrawingNodes;

// Normal, colour, width and brush are fixed, so two of these events are equal exactly when
// position and stroke id are.
DN::Node PointEvent(const glm::vec3& position, uint16_t strokeId) {
  return DN::MakeNode(position, glm::vec3(0, 1, 0), glm::vec3(255, 0, 0), 0.01f, strokeId, DN::kPointAdded, 1);
}

// The erase radius travels in the argument that holds the width of a point.
DN::Node EraseEvent(const glm::vec3& position, float radius) {
  return DN::MakeNode(position, glm::vec3(0.0f), glm::vec3(0.0f), radius, DN::kEraseStrokeId, DN::kErase, 0);
}

// Events with only slot `slot` carrying `event`.
std::vector<DN::Node> EventsInSlot(int slot, const DN::Node& event) {
  std::vector<DN::Node> events(StrokeSlots::kSlotCount);
  events[slot] = event;
  return events;
}

class StrokeSlotsTest : public testing::Test {
 protected:
  // Delivers one round of events under the exclusions as they stand, so a test changes
  // m_exclusions before the call it should affect.
  void Receive(int slot, const DN::Node& event) { m_slots.ApplyEvents(EventsInSlot(slot, event), m_exclusions); }

  StrokeSlots m_slots;
  StrokeSlots::Exclusions m_exclusions;
};

TEST_F(StrokeSlotsTest, PointsJoinTheLastStrokeUntilTheStrokeIdChanges) {
  Receive(2, PointEvent({0, 0, 0}, 5));
  Receive(2, PointEvent({1, 0, 0}, 5));
  // Only the id decides where a stroke ends; the distance to the previous point plays no part.
  Receive(2, PointEvent({2, 0, 0}, 6));
  const DN::StrokeList& strokes = m_slots.Slot(2);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].size(), 2u);
  EXPECT_EQ(strokes[1].size(), 1u);
  EXPECT_EQ(DN::Position(strokes[1][0]), glm::vec3(2, 0, 0));
}

TEST_F(StrokeSlotsTest, ARepeatedEventIsAppliedOnce) {
  Receive(2, PointEvent({0, 0, 0}, 5));
  // An event equal to the last one seen in its slot is taken as a repeat, so the stroke keeps one
  // node.
  Receive(2, PointEvent({0, 0, 0}, 5));
  ASSERT_EQ(m_slots.Slot(2).size(), 1u);
  EXPECT_EQ(m_slots.Slot(2)[0].size(), 1u);
  Receive(2, DN::MakeClearEvent());
  // The point makes the next clear differ from the slot's last event; otherwise that clear would
  // count as a repeat.
  Receive(2, PointEvent({1, 0, 0}, 7));
  Receive(2, DN::MakeClearEvent());
  Receive(2, DN::MakeClearEvent());
  EXPECT_TRUE(m_slots.Slot(2).empty());
  // The second clear in a row was not new: a point after it still counts.
  Receive(2, PointEvent({3, 0, 0}, 8));
  EXPECT_EQ(m_slots.Slot(2).size(), 1u);
}

TEST_F(StrokeSlotsTest, AnEraseRemovesTheStrokesWithANodeStrictlyInsideItsRadius) {
  Receive(2, PointEvent({0.09f, 0, 0}, 1));
  Receive(2, PointEvent({0.0f, 0.1f, 0}, 2));
  Receive(2, PointEvent({0.0f, 5.0f, 0}, 3));
  // The nodes lie 0.09, 0.1 and 5 from the centre. Only the first is nearer than 0.1; the one
  // exactly on the radius stays.
  Receive(2, EraseEvent({0, 0, 0}, 0.1f));
  ASSERT_EQ(m_slots.Slot(2).size(), 2u);
  EXPECT_EQ(m_slots.Slot(2)[0][0].strokeID, 2);
  EXPECT_EQ(m_slots.Slot(2)[1][0].strokeID, 3);
}

TEST_F(StrokeSlotsTest, ExcludedSlotsRecordTheirEventsWithoutApplyingThem) {
  m_exclusions.ownSlot = 1;
  m_exclusions.requireOccupied = true;
  // Bits 1 and 2 are set. Slot 1 is occupied but is the own slot, and slot 3 is not occupied, so
  // each is excluded for a different reason.
  m_exclusions.occupiedSlots = 0b0110;
  Receive(1, PointEvent({1, 0, 0}, 1));
  Receive(3, PointEvent({3, 0, 0}, 1));
  EXPECT_TRUE(m_slots.Slot(1).empty());
  EXPECT_TRUE(m_slots.Slot(3).empty());
  EXPECT_EQ(DN::Position(m_slots.GetLastEvent(1)), glm::vec3(1, 0, 0));
  EXPECT_EQ(DN::Position(m_slots.GetLastEvent(3)), glm::vec3(3, 0, 0));
  // Seen once: when the slot is allowed later the same event stays unapplied.
  m_exclusions = StrokeSlots::Exclusions{};
  Receive(3, PointEvent({3, 0, 0}, 1));
  EXPECT_TRUE(m_slots.Slot(3).empty());
  // An event not seen before is applied under the same default exclusions, so slot 3 stayed empty
  // because of the repeat alone.
  Receive(2, PointEvent({2, 0, 0}, 1));
  EXPECT_EQ(m_slots.Slot(2).size(), 1u);
}

TEST_F(StrokeSlotsTest, AShortListCarriesNoEventsForTheMissingSlots) {
  m_slots.ApplyEvents({PointEvent({1, 0, 0}, 1)}, m_exclusions);
  EXPECT_EQ(m_slots.Slot(0).size(), 1u);
  for (int slot = 1; slot < StrokeSlots::kSlotCount; ++slot) EXPECT_TRUE(m_slots.Slot(slot).empty());
  // An empty list is no clear: the stroke received before stays.
  m_slots.ApplyEvents({}, m_exclusions);
  EXPECT_EQ(m_slots.Slot(0).size(), 1u);
}

TEST_F(StrokeSlotsTest, UndoAndRedoMoveStrokesAndAnEmptyListTakesTheWholeStack) {
  // The reference sees every later change to the slot, so the checks need not fetch the list
  // again.
  DN::StrokeList& own = m_slots.Slot(0);
  own = {{PointEvent({1, 0, 0}, 1)}, {PointEvent({2, 0, 0}, 2)}};
  m_slots.Undo(0);
  ASSERT_EQ(own.size(), 1u);
  m_slots.Redo(0);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[1][0].strokeID, 2);
  m_slots.ClearIntoUndoStack(0);
  EXPECT_TRUE(own.empty());
  EXPECT_EQ(m_slots.GetUndoStack().size(), 2u);
  // Undo normally moves the last stroke to the stack, but on an empty list it takes the whole
  // stack back.
  m_slots.Undo(0);
  EXPECT_EQ(own.size(), 2u);
  EXPECT_TRUE(m_slots.GetUndoStack().empty());
  // Two undos put stroke 2 on the stack first and then stroke 1. The redo takes them in that
  // order, so the strokes come back reversed.
  m_slots.Undo(0);
  m_slots.Undo(0);
  m_slots.Redo(0);  // an empty list takes everything back
  EXPECT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0][0].strokeID, 2);  // in stack order
}

}  // namespace
