/*
 * Turns cursor moves into hover changes, and button events into presses and clicks. The hover
 * flags kept by the move handler decide which button events count.
 */
#include "nqframework/nqgui/guibutton.h"

using NQ::BasicEvents::GUIHover;
using NQ::BasicEvents::GUIPress;

std::unique_ptr<GUIElement> Button::CloneSelf() const { return std::unique_ptr<GUIElement>(new Button(*this)); }

void Button::OnEvent(const NQ::BasicEvents::GUICursorMove& move) {
  if (!KnownCursor(move.cursor)) return;
  const bool inside = m_active && IsInside({move.x, move.y}, m_center);
  if (inside == Hovered(move.cursor)) return;
  SetHovered(move.cursor, inside);
  Send(GUIHover{m_argument, move.cursor, inside, 0.0f});
}

void Button::OnEvent(const NQ::BasicEvents::GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  // Read before the next line overwrites it: a release clears m_pressed wherever the cursor is,
  // and only the old value tells a click.
  const bool wasPressed = m_pressed;
  m_pressed = button.pressed && Hovered(button.cursor) && m_active;
  if (!Hovered(button.cursor) || !m_active) return;
  if (button.pressed) {
    Send(GUIPress{m_action, m_argument, button.cursor});
  } else if (wasPressed) {
    Send(MakeAction(button.cursor, true));
  }
}
