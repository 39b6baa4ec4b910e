/*
 * Reports a grabbed window's cursor positions without moving the window itself. A press sets the
 * cursor's grab flag, moves inside send in-progress actions, and Release sends the final one, on a
 * button release or when the cursor leaves the window.
 */
#include "nqframework/nqgui/guidraggablewindow.h"

#include <cmath>

std::unique_ptr<GUIElement> DraggableWindow::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new DraggableWindow(*this));
}

void DraggableWindow::Release(int cursor) {
  const size_t index = static_cast<size_t>(cursor);
  m_grabbed[index] = false;
  NQ::BasicEvents::GUIAction action = MakeAction(cursor, false);
  // The last point recorded inside, not the one that left: with the edge at 20, moves to 19 and
  // then 25 report 19.
  action.value = m_cursorX[index];
  action.value2 = m_cursorY[index];
  Send(action);
}

void DraggableWindow::OnEvent(const NQ::BasicEvents::GUICursorMove& move) {
  if (!KnownCursor(move.cursor)) return;
  const size_t index = static_cast<size_t>(move.cursor);
  if (!m_active) {
    SetHovered(move.cursor, false);
    return;
  }
  const bool insideWindow =
      std::fabs(move.x - m_center.x) < m_halfSize.x && std::fabs(move.y - m_center.y) < m_halfSize.y;
  if (!insideWindow || !IsInsideClip({move.x, move.y})) {
    SetHovered(move.cursor, false);
    // Leaving only the clip area keeps the grab, so reports resume when the cursor returns to the
    // visible part.
    if (!insideWindow && m_grabbed[index]) Release(move.cursor);
    return;
  }
  m_cursorX[index] = move.x;
  m_cursorY[index] = move.y;
  SetHovered(move.cursor, true);
  if (!m_grabbed[index]) return;
  NQ::BasicEvents::GUIAction action = MakeAction(move.cursor, true);
  action.value = move.x;
  action.value2 = move.y;
  Send(action);
}

void DraggableWindow::OnEvent(const NQ::BasicEvents::GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  if (!Hovered(button.cursor) || !m_active) {
    m_pressed = false;
    return;
  }
  if (button.pressed) {
    m_pressed = true;
    m_grabbed[static_cast<size_t>(button.cursor)] = true;
    button.consumed = true;
    return;
  }
  const bool wasPressed = m_pressed;
  m_pressed = false;
  if (wasPressed) {
    Release(button.cursor);
  } else {
    // A release without a press still drops the grab, but sends nothing.
    m_grabbed[static_cast<size_t>(button.cursor)] = false;
  }
}
