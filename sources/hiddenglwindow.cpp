#include "hiddenglwindow.h"

// No GL header of GLFW's own: a batch may include epoxy after this file.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "displayconnection.h"
#include "nqframework/nqrender/glcontextgeneration.h"

HiddenGLWindow::HiddenGLWindow(const char* title) {
  if (glfwInit() != GLFW_TRUE) return;
  DisplayConnection::EndProcessWhenLost();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  m_window = glfwCreateWindow(64, 64, title, nullptr, nullptr);
  if (m_window == nullptr) return;
  glfwMakeContextCurrent(m_window);
  NQ::GLContextGeneration::Advance();
}

HiddenGLWindow::~HiddenGLWindow() {
  if (m_window != nullptr) {
    glfwDestroyWindow(m_window);
    NQ::GLContextGeneration::Advance();
  }
  glfwTerminate();
}
