#pragma once
// StrokeSlots: the freehand strokes of every user of a room, one stroke
// list per user slot (0 to 31; slot 0 also serves without a room), the
// undo stack of the own strokes and the last drawing event seen per slot.
//
// Undo moves the own list's last stroke onto the stack; undoing an empty
// list brings the whole stack back at once. Redo mirrors it: an empty list
// takes the whole stack, otherwise the stack's last stroke comes back.
//
// Remote events (ApplyEvents) are compared with the last one seen in their
// slot: only a new one (another position or action, exact comparison) with
// an action counts, is remembered and, unless the slot is excluded, applied.
// The last events survive Reset, so an event seen before a reload is not
// applied again. Nothing here is saved or sent.
//
// Thread: the caller's.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/drawings/drawingnodes.h"

class StrokeSlots {
 public:
  static constexpr int kSlotCount = 32;

  StrokeSlots() = default;

  // Slot `slot`, which the caller keeps in 0..31.
  DrawingNodes::StrokeList& Slot(int slot) { return m_slots[slot]; }
  const DrawingNodes::StrokeList& Slot(int slot) const { return m_slots[slot]; }
  const DrawingNodes::StrokeList& GetUndoStack() const { return m_undoStack; }
  const DrawingNodes::Node& GetLastEvent(int slot) const { return m_lastEvents[slot]; }

  // Every slot emptied; the undo stack stays.
  void ClearSlots();
  void ClearUndoStack() { m_undoStack.clear(); }
  // The stack becomes a copy of `slot`, then every slot is emptied.
  void ClearIntoUndoStack(int slot);
  void Undo(int slot);
  void Redo(int slot);

  // Which slots ApplyEvents leaves alone: the own one (-1 for none) and,
  // when `requireOccupied`, every slot whose bit in `occupiedSlots` is
  // clear.
  struct Exclusions {
    int32_t ownSlot = -1;
    bool requireOccupied = false;
    uint32_t occupiedSlots = 0;
  };
  // Event i is slot i's; a list shorter than 32 carries no event for the
  // rest, and entries past 32 are ignored.
  void ApplyEvents(const std::vector<DrawingNodes::Node>& events, const Exclusions& exclusions);

 private:
  void ApplyEvent(DrawingNodes::StrokeList& strokes, const DrawingNodes::Node& event);

  std::array<DrawingNodes::StrokeList, kSlotCount> m_slots;
  DrawingNodes::StrokeList m_undoStack;
  std::array<DrawingNodes::Node, kSlotCount> m_lastEvents{};
};
