#pragma once
// GUIWidget: the common part of the GUI elements that take cursor input
// (Button, CheckBox, Draggable, DraggableWindow, the sliders, the scroll
// windows): a cursor-move and a
// cursor-button listener, the accepts-input flag, the action and argument
// the widget reports, and the manager its events go to under the tree's
// mask.
//
// Handlers send their event as their last step: a receiver may delete the
// whole tree (a close button), and nothing of the widget is touched after
// that.
//
// Thread: render thread only.
#include <string>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqgui/nqeventmanager.h"

class GUIWidget : public GUIElement,
                  public NQ::EventListener<NQ::BasicEvents::GUICursorMove>,
                  public NQ::EventListener<NQ::BasicEvents::GUICursorButton> {
 public:
  // Children first, then this widget's two listeners under `mask`.
  void RegisterListeners(NQ::EventManager* manager, uint64_t mask) override;
  void UnregisterListeners() override;
  void SetActive(bool active) override;

  void SetAction(const std::string& action) { m_action = action; }
  void SetArgument(const std::string& argument) { m_argument = argument; }
  const std::string& GetAction() const { return m_action; }
  const std::string& GetArgument() const { return m_argument; }
  bool IsActive() const { return m_active; }

 protected:
  GUIWidget() = default;
  GUIWidget(const GUIWidget& other) = default;

  // The cursor is strictly inside the rectangle centred on `centre` and
  // strictly inside the clip rectangle: a cursor on an edge is outside.
  bool IsInside(glm::vec2 cursor, glm::vec2 centre) const;
  bool IsInsideClip(glm::vec2 cursor) const;
  // Cursors are 0 and 1; events naming another are ignored.
  static bool KnownCursor(int cursor) { return cursor == 0 || cursor == 1; }
  // Require a known cursor.
  void SetHovered(int cursor, bool hovered) { m_hovered[static_cast<size_t>(cursor)] = hovered; }
  bool Hovered(int cursor) const { return m_hovered[static_cast<size_t>(cursor)]; }

  template <class T>
  void Send(const T& event) const {
    if (m_eventManager != nullptr) m_eventManager->Send(event, m_eventMask);
  }
  // A GUIAction carrying this widget's action and argument.
  NQ::BasicEvents::GUIAction MakeAction(int cursor, bool inProgress) const;

  bool m_active = true;
  std::string m_action;
  std::string m_argument;
  NQ::EventManager* m_eventManager = nullptr;
};

// A GUIWidget that also takes scroll steps (sliders, scroll windows).
class GUIScrollWidget : public GUIWidget, public NQ::EventListener<NQ::BasicEvents::GUICursorScroll> {
 public:
  // The widget's three listeners under `mask`, after the children's.
  void RegisterListeners(NQ::EventManager* manager, uint64_t mask) override;
  void UnregisterListeners() override;

 protected:
  GUIScrollWidget() = default;
  GUIScrollWidget(const GUIScrollWidget& other) = default;
};
