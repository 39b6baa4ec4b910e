#include "support/glcontext.h"

#include <GLFW/glfw3.h>

#include "nqframework/nqrender/glcontextgeneration.h"

namespace testing_support {

namespace {
// GLFW is process-wide: the last context alive terminates it.
int g_contexts = 0;
}  // namespace

HiddenGLContext::HiddenGLContext() {
  // Counted even when GLFW fails to start: the destructor counts down.
  ++g_contexts;
  if (!glfwInit()) return;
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
  if (m_window != nullptr) {
    glfwDestroyWindow(m_window);
    NQ::GLContextGeneration::Advance();
  }
  if (--g_contexts == 0) glfwTerminate();
}

void HiddenGLContext::MakeCurrent() { glfwMakeContextCurrent(m_window); }

void HiddenGLContext::ReleaseCurrent() { glfwMakeContextCurrent(nullptr); }

}  // namespace testing_support
