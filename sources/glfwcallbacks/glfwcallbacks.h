#pragma once
// Callbacks the execution driver installs on GLFW. They run on the render
// thread (GLFW calls them from glfwPollEvents and from failing GLFW calls).

// Logs a GLFW error; for an unavailable client API also tells the user that
// rendering is disabled.
void GlfwErrorCallback(int code, const char* description);

struct GLFWwindow;

// Close-button behaviours the host chooses (through the execution driver).
// Both cancel the close. "To background" closes the opened project and sends
// the window to the background. "Dock" keeps the window where the host put
// it: on Linux the host embeds the engine window itself, so nothing needs
// re-parenting.
void GlfwCloseToBackgroundCallback(GLFWwindow* window);
void GlfwCloseDockCallback(GLFWwindow* window);
