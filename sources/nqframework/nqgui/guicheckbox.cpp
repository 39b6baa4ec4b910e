/*
 * Keeps a checked and an enabled flag and copies both to the material after each change. The move
 * handler only tracks hovering; the button handler relies on it to flip the state on a click.
 */
#include "nqframework/nqgui/guicheckbox.h"

void CheckBox::RegisterListeners(NQ::EventManager* manager, uint64_t mask) {
  GUIWidget::RegisterListeners(manager, mask);
  UpdateStateUniforms();
}

std::unique_ptr<GUIElement> CheckBox::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new CheckBox(*this));
}

void CheckBox::SetChecked(bool checked) {
  m_checked = checked;
  UpdateStateUniforms();
}

void CheckBox::SetEnabled(bool enabled) {
  m_enabled = enabled;
  // Both event handlers test m_active, so a disabled box loses its hover at the next move and
  // ignores clicks.
  m_active = enabled;
  UpdateStateUniforms();
}

void CheckBox::UpdateStateUniforms() {
  NQ::MaterialInstance* material = m_renderProxy.GetMaterial().get();
  SetMaterialFloat(material, "u_checked", m_checked ? 1.0f : 0.0f);
  SetMaterialFloat(material, "u_enabled", m_enabled ? 1.0f : 0.0f);
}

void CheckBox::OnEvent(const NQ::BasicEvents::GUICursorMove& move) {
  if (!KnownCursor(move.cursor)) return;
  SetHovered(move.cursor, m_active && IsInside({move.x, move.y}, m_center));
}

void CheckBox::OnEvent(const NQ::BasicEvents::GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  const bool wasPressed = m_pressed;
  m_pressed = button.pressed && Hovered(button.cursor) && m_active;
  if (!Hovered(button.cursor) || !m_active || button.pressed || !wasPressed) return;
  // Flipped before the uniforms and the event are filled: clicking an unchecked box writes
  // u_checked 1 and sends state true.
  m_checked = !m_checked;
  UpdateStateUniforms();
  NQ::BasicEvents::GUIAction action = MakeAction(button.cursor, false);
  action.state = m_checked;
  Send(action);
}
