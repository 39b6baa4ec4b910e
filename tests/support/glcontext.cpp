#include "support/glcontext.h"

#include <GLFW/glfw3.h>

#include <cstdlib>

#include "nqframework/nqrender/glcontextgeneration.h"

namespace testing_support {

namespace {
// Starting GLFW opens the display and loads Mesa's driver, and stopping it
// unloads them, which every GL test paid when each context stopped GLFW.
// GLFW starts with the process's first context and stays until the
// process exits. Engine code that stops GLFW itself (a window driver's
// end) is met by the next context starting it again.
bool StartGlfw() {
  static const int stopsAtExit = std::atexit([] { glfwTerminate(); });
  static_cast<void>(stopsAtExit);
  return glfwInit() == GLFW_TRUE;
}
}  // namespace

HiddenGLContext::HiddenGLContext() {
  if (!StartGlfw()) return;
  // Window hints outlive the window: none from before, none left behind.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE);
  m_window = glfwCreateWindow(64, 64, "gl test", nullptr, nullptr);
  glfwDefaultWindowHints();
  if (m_window == nullptr) return;
  MakeCurrent();
  NQ::GLContextGeneration::Advance();
}

HiddenGLContext::~HiddenGLContext() {
  if (m_window == nullptr) return;
  glfwDestroyWindow(m_window);
  NQ::GLContextGeneration::Advance();
}

void HiddenGLContext::MakeCurrent() { glfwMakeContextCurrent(m_window); }

void HiddenGLContext::ReleaseCurrent() { glfwMakeContextCurrent(nullptr); }

}  // namespace testing_support
