/*
 * Adds up the cursor's sideways steps, scaled down with its vertical distance, into one thumb
 * position per cursor. A move stores both x positions and the vertical offset first, since DragTo
 * reads them.
 */
#include "nqframework/nqgui/guiscrubbingslider.h"

using NQ::BasicEvents::GUICursorMove;

std::unique_ptr<GUIElement> ScrubbingSlider::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new ScrubbingSlider(*this));
}

void ScrubbingSlider::OnEvent(const GUICursorMove& move) {
  if (!KnownCursor(move.cursor) || !m_active) return;
  const auto cursor = static_cast<size_t>(move.cursor);
  m_previousX[cursor] = m_cursorX[cursor];
  m_cursorX[cursor] = CursorXOf(move.x);
  m_offsetY[cursor] = move.y - m_center.y;
  SetHovered(move.cursor, false);
  if (!Drags(move.cursor) && !IsInside({move.x, move.y}, m_center)) return;
  SetHovered(move.cursor, true);
  if (Drags(move.cursor)) DragTo(move.cursor);
}

void ScrubbingSlider::DragTo(int cursor) {
  const auto c = static_cast<size_t>(cursor);
  const float factor = Scrub(m_scrubX[c], m_cursorX[c], m_previousX[c], m_offsetY[c], Height());
  // A narrower thumb shows that the drag is slowed down.
  if (GUIElement* thumb = Thumb()) thumb->SetAnchor(kAnchorConstAspect, kUnitAbsolute, factor);
  // MoveThumbTo clamps m_scrubX in place, so steps past an end do not pile up.
  MoveThumbTo(m_scrubX[c]);
}

void ScrubbingSlider::OnPress(int cursor) {
  // Starting at the cursor keeps a slowed drag from resuming where the last one ended.
  m_scrubX[static_cast<size_t>(cursor)] = m_cursorX[static_cast<size_t>(cursor)];
}

void ScrubbingSlider::FinishDrag(int cursor) {
  // Makes the last step zero, so that the release does not apply it a second time.
  m_previousX[static_cast<size_t>(cursor)] = m_cursorX[static_cast<size_t>(cursor)];
  DragTo(cursor);
  if (GUIElement* thumb = Thumb()) thumb->SetAnchor(kAnchorConstAspect, kUnitAbsolute, 1.0f);
}
