#include "foundation/voxels/autoannotation/scripts/scriptconsole.h"

// The GL headers are libepoxy's; GLFW must not bring its own.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <vector>

#include "processwindows.h"

namespace {

// The windows the last opening hid. Main thread only.
std::vector<GLFWwindow*>& ConsoleHiddenWindows() {
  static std::vector<GLFWwindow*> windows;
  return windows;
}

}  // namespace

void OpenScriptConsole() {
  std::vector<GLFWwindow*>& hidden = ConsoleHiddenWindows();
  hidden.clear();
  for (GLFWwindow* window : ProcessWindows::List()) {
    if (glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_FALSE) continue;
    hidden.push_back(window);
    glfwHideWindow(window);
  }
  // The script writes to the same streams: what the engine printed before
  // must come first.
  std::fflush(stdout);
  std::fflush(stderr);
}

void CloseScriptConsole() {
  std::fflush(stdout);
  for (GLFWwindow* window : ConsoleHiddenWindows()) {
    // A window its owner destroyed during the run is gone.
    if (ProcessWindows::IsListed(window)) glfwShowWindow(window);
  }
}
