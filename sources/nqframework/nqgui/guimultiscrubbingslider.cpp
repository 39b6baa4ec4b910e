/*
 * Drags the anchor nearest the cursor in steps set by Scrub. A move stores the old x and the
 * vertical offset, then the base handler updates the cursor and calls DragAnchor, which runs Scrub
 * and hands m_scrubX to MoveAnchorTo. A press seeds m_scrubX; a release drags once more and
 * restores the aspect.
 */
#include "nqframework/nqgui/guimultiscrubbingslider.h"

#include <cmath>
#include <string>

#include "nqframework/nqgui/guislider.h"

using NQ::BasicEvents::GUIAction;
using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;

std::unique_ptr<GUIElement> MultiScrubbingSlider::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new MultiScrubbingSlider(*this));
}

GUIAction MultiScrubbingSlider::Report(int index, int, bool inProgress) const {
  GUIAction action = MakeAction(0, inProgress);
  action.argument = std::to_string(index);
  action.value = ValueOr0(static_cast<size_t>(index));
  action.value2 = 0.0f;
  return action;
}

int MultiScrubbingSlider::PickAnchor(int cursor) const {
  int nearest = -1;
  float nearestDistance = 0.0f;
  for (int i = 0; i < m_count; ++i) {
    const float distance = AnchorDistance(i, cursor);
    if (nearest == -1 || distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  return nearest;
}

void MultiScrubbingSlider::OnEvent(const GUICursorMove& move) {
  if (KnownCursor(move.cursor) && m_active) {
    const auto c = static_cast<size_t>(move.cursor);
    // Saved before the base handler runs, because that overwrites m_cursorX and may call
    // DragAnchor at once.
    m_previousX[c] = m_cursorX[c];
    m_offsetY[c] = move.y - m_center.y;
  }
  MultiSlider::OnEvent(move);
}

void MultiScrubbingSlider::OnEvent(const GUICursorButton& button) {
  if (m_count == 0) return;
  MultiSlider::OnEvent(button);
}

void MultiScrubbingSlider::SetAnchorAspect(int index, float factor) {
  if (GUIElement* anchor = AnchorElement(index)) anchor->SetAnchor(kAnchorConstAspect, kUnitAbsolute, factor);
}

void MultiScrubbingSlider::DragAnchor(int index, int cursor) {
  const auto c = static_cast<size_t>(cursor);
  SetAnchorAspect(index, Scrub(m_scrubX[c], m_cursorX[c], m_previousX[c], m_offsetY[c], Height()));
  // Clamps m_scrubX in place, so the next move starts from where the anchor stopped.
  MoveAnchorTo(index, m_scrubX[c]);
}

// A cursor drags one anchor: the nearest.
void MultiScrubbingSlider::OnPress(int cursor) {
  // A release leaves m_dragCursor set, and FinishDrags goes by that alone. If cursor 0 last
  // dragged anchor 2 and now takes anchor 1, anchor 2 must be let go here or the release would
  // move it too.
  for (int i = 0; i < m_count; ++i) {
    int& dragCursor = m_dragCursor[static_cast<size_t>(i)];
    if (dragCursor == cursor) dragCursor = -1;
  }
  MultiSlider::OnPress(cursor);
  m_scrubX[static_cast<size_t>(cursor)] = m_cursorX[static_cast<size_t>(cursor)];
}

int MultiScrubbingSlider::FinishDrags(int) {
  int last = 0;
  for (int i = 0; i < m_count; ++i) {
    const int dragCursor = m_dragCursor[static_cast<size_t>(i)];
    if (dragCursor == -1) continue;
    // Equal positions make this last drag one without cursor movement.
    m_previousX[static_cast<size_t>(dragCursor)] = m_cursorX[static_cast<size_t>(dragCursor)];
    DragAnchor(i, dragCursor);
    SetAnchorAspect(i, 1.0f);
    last = i;
  }
  return last;
}
