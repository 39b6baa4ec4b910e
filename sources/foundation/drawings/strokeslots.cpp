#include "foundation/drawings/strokeslots.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace {

bool IsNewDrawingEvent(const DrawingNodes::Node& event, const DrawingNodes::Node& last) {
  return DrawingNodes::Position(event) != DrawingNodes::Position(last) || event.action != last.action;
}

bool IsSlotExcluded(int slot, const StrokeSlots::Exclusions& exclusions) {
  if (slot == exclusions.ownSlot) return true;
  return exclusions.requireOccupied && (exclusions.occupiedSlots & (1u << slot)) == 0;
}

// Whether any node of `stroke` lies nearer than the erase radius.
bool StrokeMeetsEraser(const DrawingNodes::Stroke& stroke, const DrawingNodes::Node& eraser) {
  const glm::vec3 centre = DrawingNodes::Position(eraser);
  const float radius = DrawingNodes::Width(eraser);
  return std::any_of(stroke.begin(), stroke.end(), [&](const DrawingNodes::Node& node) {
    return glm::distance(DrawingNodes::Position(node), centre) < radius;
  });
}

}  // namespace

void StrokeSlots::ClearSlots() {
  for (DrawingNodes::StrokeList& strokes : m_slots) strokes.clear();
}

void StrokeSlots::ClearIntoUndoStack(int slot) {
  m_undoStack = m_slots[slot];
  ClearSlots();
}

void StrokeSlots::Undo(int slot) {
  DrawingNodes::StrokeList& strokes = m_slots[slot];
  if (!strokes.empty()) {
    m_undoStack.push_back(strokes.back());
    strokes.pop_back();
  } else if (!m_undoStack.empty()) {
    strokes = std::move(m_undoStack);
    m_undoStack.clear();
  }
}

void StrokeSlots::Redo(int slot) {
  DrawingNodes::StrokeList& strokes = m_slots[slot];
  if (strokes.empty() && !m_undoStack.empty()) {
    strokes = std::move(m_undoStack);
    m_undoStack.clear();
  } else if (!m_undoStack.empty()) {
    strokes.push_back(m_undoStack.back());
    m_undoStack.pop_back();
  }
}

void StrokeSlots::ApplyEvents(const std::vector<DrawingNodes::Node>& events, const Exclusions& exclusions) {
  const int count = std::min(static_cast<int>(events.size()), kSlotCount);
  for (int slot = 0; slot < count; ++slot) {
    const DrawingNodes::Node& event = events[slot];
    if (event.action == DrawingNodes::kNoAction || !IsNewDrawingEvent(event, m_lastEvents[slot])) continue;
    m_lastEvents[slot] = event;
    if (!IsSlotExcluded(slot, exclusions)) ApplyEvent(m_slots[slot], event);
  }
}

void StrokeSlots::ApplyEvent(DrawingNodes::StrokeList& strokes, const DrawingNodes::Node& event) {
  switch (event.action) {
    case DrawingNodes::kPointAdded:
      if (strokes.empty() || strokes.back().empty() || strokes.back().back().strokeID != event.strokeID) {
        strokes.push_back({event});
      } else {
        strokes.back().push_back(event);
      }
      break;
    case DrawingNodes::kErase:
      std::erase_if(strokes, [&](const DrawingNodes::Stroke& stroke) { return StrokeMeetsEraser(stroke, event); });
      break;
    case DrawingNodes::kClear:
      strokes.clear();
      break;
    default:
      break;
  }
}
