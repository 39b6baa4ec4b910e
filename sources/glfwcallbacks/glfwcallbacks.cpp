#include "glfwcallbacks/glfwcallbacks.h"


#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "executiondriver.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqlog.h"

namespace {
// GLFW_API_UNAVAILABLE: the requested client API is not offered by the driver.
constexpr int kApiUnavailable = 65542;
}  // namespace

void GlfwErrorCallback(int code, const char* description) {
  LOG_ERROR("GLFW Error: %d, %s", code, description);
  if (code == kApiUnavailable) {
    NotificationMessage("%s%s",
                        "Velquor rendering is not supported by your graphics drivers. Make sure your "
                        "drivers are up-to-date and that you are using a compatible GPU.",
                        "\n\nYou may still create and manage projects, but rendering and VR will be "
                        "disabled.");
  }
}

void GlfwCloseToBackgroundCallback(GLFWwindow* window) {
  if (window == nullptr) return;
  auto* driver = static_cast<ExecutionDriver*>(glfwGetWindowUserPointer(window));
  if (driver != nullptr) {
    driver->GetApp()->CloseOpenedProject();
    driver->BringBackground();
  }
  glfwSetWindowShouldClose(window, GLFW_FALSE);
}

void GlfwCloseDockCallback(GLFWwindow* window) {
  if (window == nullptr) return;
  glfwSetWindowShouldClose(window, GLFW_FALSE);
}
