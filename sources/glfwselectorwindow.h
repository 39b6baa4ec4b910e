#pragma once
// GlfwSelectorWindow: the execution driver's GLFW window as the VR
// selector's SelectorWindow. Full screen is the borderless window over the
// whole primary monitor the driver starts with; leaving it puts the frame
// back and keeps the window where it is, at the monitor's size.
//
// The window is borrowed: the driver destroys it only after the
// application (and with it the selector) is freed.
#include "vrselector/selectorwindow.h"

struct GLFWwindow;

class GlfwSelectorWindow : public SelectorWindow {
 public:
  explicit GlfwSelectorWindow(GLFWwindow* window) : m_window(window) {}

  // The window has no frame.
  bool IsFullscreen() const override;
  void SetFullscreen(bool fullscreen) override;

 private:
  GLFWwindow* const m_window;
};
