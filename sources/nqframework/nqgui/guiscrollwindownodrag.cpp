/*
 * Moves the inherited scroll offset from a drag that began on the bar; a press elsewhere starts no
 * drag, and cursor moves keep up the hover state that the button handler reads.
 */
#include "nqframework/nqgui/guiscrollwindownodrag.h"

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;

void ScrollWindowNoDrag::OnEvent(const GUICursorMove& move) {
  if (m_frozen || !KnownCursor(move.cursor)) return;
  if (!TrackCursor(move, m_barDragging)) return;
  // The other cursor's moves update its tracking but leave the offset alone.
  if (m_barDragging && m_dragCursor == move.cursor) DragBar({move.x, move.y});
}

void ScrollWindowNoDrag::OnEvent(const GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  const int cursor = button.cursor;
  if (OverBar(cursor)) {
    if (button.pressed) {
      m_barDragging = true;
      m_dragCursor = cursor;
    } else {
      m_barDragging = false;
      m_pressed = false;
    }
    return;
  }
  if (!m_hoveredInside[static_cast<size_t>(cursor)]) {
    m_pressed = false;
    return;
  }
  m_holdTimer = 0.0f;
  if (!button.pressed) m_dragging = m_barDragging = m_pressed = false;
}
