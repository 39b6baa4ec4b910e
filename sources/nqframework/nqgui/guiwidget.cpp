#include "nqframework/nqgui/guiwidget.h"

#include <cmath>

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;
using NQ::BasicEvents::GUICursorScroll;

void GUIWidget::RegisterListeners(NQ::EventManager* manager, uint64_t mask) {
  GUIElement::RegisterListeners(manager, mask);
  manager->Subscribe<GUICursorMove>(this, mask);
  manager->Subscribe<GUICursorButton>(this, mask);
  m_eventMask = mask;
  m_eventManager = manager;
}

void GUIWidget::UnregisterListeners() {
  GUIElement::UnregisterListeners();
  if (m_eventManager == nullptr) return;
  m_eventManager->Unsubscribe<GUICursorMove>(this);
  m_eventManager->Unsubscribe<GUICursorButton>(this);
}

void GUIWidget::SetActive(bool active) {
  GUIElement::SetActive(active);
  m_active = active;
}

bool GUIWidget::IsInside(glm::vec2 cursor, glm::vec2 centre) const {
  return std::fabs(cursor.x - centre.x) < m_halfSize.x && std::fabs(cursor.y - centre.y) < m_halfSize.y &&
         IsInsideClip(cursor);
}

bool GUIWidget::IsInsideClip(glm::vec2 cursor) const { return m_clipRect.ContainsStrictly(cursor); }

NQ::BasicEvents::GUIAction GUIWidget::MakeAction(int cursor, bool inProgress) const {
  NQ::BasicEvents::GUIAction action;
  action.action = m_action;
  action.argument = m_argument;
  action.inProgress = inProgress;
  action.cursor = cursor;
  return action;
}

void GUIScrollWidget::RegisterListeners(NQ::EventManager* manager, uint64_t mask) {
  GUIWidget::RegisterListeners(manager, mask);
  manager->Subscribe<GUICursorScroll>(this, mask);
}

void GUIScrollWidget::UnregisterListeners() {
  GUIWidget::UnregisterListeners();
  if (m_eventManager != nullptr) m_eventManager->Unsubscribe<GUICursorScroll>(this);
}
