#include "glfwselectorwindow.h"

#include <GLFW/glfw3.h>

bool GlfwSelectorWindow::IsFullscreen() const { return glfwGetWindowAttrib(m_window, GLFW_DECORATED) == GLFW_FALSE; }

// Both forms cover the primary monitor from its corner, as the window
// starts; only the frame comes and goes.
void GlfwSelectorWindow::SetFullscreen(bool fullscreen) {
  glfwSetWindowAttrib(m_window, GLFW_DECORATED, fullscreen ? GLFW_FALSE : GLFW_TRUE);
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
  if (mode == nullptr) return;
  glfwSetWindowPos(m_window, 0, 0);
  glfwSetWindowSize(m_window, mode->width, mode->height);
}

void GlfwSelectorWindow::ApplySwapInterval() {
  const int wanted = m_wantedSwapInterval;
  if (wanted == m_swapInterval) return;
  glfwSwapInterval(wanted);
  m_swapInterval = wanted;
}
