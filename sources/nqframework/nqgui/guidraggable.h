#pragma once
// Draggable: a handle that moves itself (the GUI files' class
// "Draggable"). A press on it starts a drag and takes the press (later
// listeners of that dispatch see it consumed); while dragging, the handle
// follows every cursor move that stays over it, and its centre is its
// position whatever the anchors say. A release over it ends the drag with
// an in-progress GUIAction carrying its action. A cursor that outruns the
// handle leaves it behind, still dragging; menus end that with
// StopDragging.
//
// Thread: render thread only.
#include <memory>

#include <glm/vec2.hpp>

#include "nqframework/nqgui/guiwidget.h"

class Draggable : public GUIWidget {
 public:
  Draggable() = default;

  // Lays out this element alone (never its children), then puts its centre
  // at the handle's position.
  void Layout(const GUIViewport& viewport, float dt, bool withChildren) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;

  // Layout space.
  void SetPosition(glm::vec2 position) { m_position = position; }
  glm::vec2 GetPosition() const { return m_position; }
  bool IsDragging() const { return m_dragging; }
  void StopDragging() { m_dragging = false; }

 protected:
  Draggable(const Draggable& other) = default;

 private:
  bool m_dragging = false;
  glm::vec2 m_position{0.0f};
  glm::vec2 m_lastCursor{0.0f};
};
