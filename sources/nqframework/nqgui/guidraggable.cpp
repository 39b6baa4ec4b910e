/*
 * Moves a handle by writing the cursor into m_position during a drag and copying that to the
 * centre at each layout. Hovering, updated by moves, gates the button handler.
 */
#include "nqframework/nqgui/guidraggable.h"

void Draggable::Layout(const GUIViewport& viewport, float dt, bool) {
  GUIWidget::Layout(viewport, dt, false);
  // Has to follow the base layout, whose anchored centre it replaces.
  m_center = m_position;
}

std::unique_ptr<GUIElement> Draggable::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new Draggable(*this));
}

void Draggable::OnEvent(const NQ::BasicEvents::GUICursorMove& move) {
  if (!KnownCursor(move.cursor)) return;
  if (!m_active) {
    SetHovered(move.cursor, false);
    return;
  }
  m_lastCursor = {move.x, move.y};
  // The handle's own position, not the laid-out centre: a drag moves it
  // between layouts.
  const bool inside = IsInside(m_lastCursor, m_position);
  SetHovered(move.cursor, inside);
  // The centre jumps to the cursor, without keeping the grab offset: grabbed at 104 with its
  // centre at 100, a move to 106 puts it at 106.
  if (inside && m_dragging) m_position = m_lastCursor;
}

void Draggable::OnEvent(const NQ::BasicEvents::GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  if (!Hovered(button.cursor) || !m_active || button.consumed) {
    m_pressed = false;
    return;
  }
  if (button.pressed) {
    m_pressed = true;
    m_dragging = true;
    button.consumed = true;
    return;
  }
  const bool wasPressed = m_pressed;
  m_pressed = false;
  m_dragging = false;
  if (wasPressed) Send(MakeAction(button.cursor, true));
}
