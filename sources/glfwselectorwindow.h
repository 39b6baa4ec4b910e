#pragma once
// GlfwSelectorWindow: the execution driver's GLFW window as the VR
// selector's SelectorWindow. Full screen is the borderless window over the
// whole primary monitor the driver starts with; leaving it puts the frame
// back and keeps the window where it is, at the monitor's size.
//
// The swap interval belongs to the window's context, which is current on
// the thread that draws the frames: SetSwapInterval only notes the wish,
// from whichever thread switched the selector, and the driver's frame
// hands it to GLFW before its buffer swap (ApplySwapInterval).
//
// The window is borrowed: the driver destroys it only after the
// application (and with it the selector) is freed.
#include <atomic>

#include "vrselector/selectorwindow.h"

struct GLFWwindow;

class GlfwSelectorWindow : public SelectorWindow {
 public:
  // The driver starts the window at one vertical blank per swap.
  static constexpr int kStartSwapInterval = 1;

  explicit GlfwSelectorWindow(GLFWwindow* window) : m_window(window) {}

  // The window has no frame.
  bool IsFullscreen() const override;
  void SetFullscreen(bool fullscreen) override;
  void SetSwapInterval(int interval) override { m_wantedSwapInterval = interval; }
  // Frame thread, with the window's context current: the interval last
  // asked for, when it differs from the one in force.
  void ApplySwapInterval();

 private:
  GLFWwindow* const m_window;
  std::atomic<int> m_wantedSwapInterval{kStartSwapInterval};
  int m_swapInterval = kStartSwapInterval;
};
