#pragma once
// WindowInputListener: what stands behind an engine window for the GLFW
// callbacks. Whoever creates the window sets the window's user pointer to a
// WindowInputListener* (cast to exactly that type, since the callbacks cast
// the pointer back to it) and keeps it alive until the pointer is cleared;
// the callbacks turn GLFW's reports into the engine's input records and
// call it.
//
// Thread: the render thread, from glfwPollEvents.
#include "nqframework/nqgui/basicevents.h"

class WindowInputListener {
 public:
  virtual void OnWindowKey(const NQ::BasicEvents::OnKeyEvent& event) = 0;
  virtual void OnWindowHotKey(int id) = 0;
  virtual void OnWindowChar(const NQ::BasicEvents::OnCharEvent& event) = 0;
  virtual void OnWindowMouseButton(const NQ::BasicEvents::OnMouseButtonEvent& event) = 0;
  virtual void OnWindowMouseMove(const NQ::BasicEvents::OnMouseMoveEvent& event) = 0;
  virtual void OnWindowScroll(const NQ::BasicEvents::OnScrollEvent& event) = 0;
  virtual void OnWindowIconify(bool iconified) = 0;
  // The close button, when closing sends the window to the background.
  virtual void OnWindowCloseToBackground() = 0;

 protected:
  // Not deleted through this interface.
  ~WindowInputListener() = default;
};
