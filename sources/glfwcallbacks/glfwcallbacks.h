#pragma once
// Callbacks the execution driver installs on GLFW. They run on the render
// thread (GLFW calls them from glfwPollEvents and from failing GLFW calls).
// The window callbacks turn GLFW's arguments into the engine's input event
// records and hand them to the WindowInputListener in the window's user
// pointer; without a window or listener they do nothing.

// Logs a GLFW error; for an unavailable client API also tells the user that
// rendering is disabled.
void GlfwErrorCallback(int code, const char* description);

#include "nqframework/nqgui/basicevents.h"

struct GLFWwindow;

// The hot key Alt+P's id: it opens the profiler window.
constexpr int kProfilerHotKeyId = 100;

// What one GLFW key report becomes: nothing (a key outside the engine
// table), a hot key (GLFW key -1, or Alt+P pressed: id 100, the profiler's),
// or a key event with the engine code and the raw GLFW key.
struct TranslatedKey {
  enum Kind { kNothing, kHotKey, kKey } kind = kNothing;
  int hotKeyId = 0;
  NQ::BasicEvents::OnKeyEvent event;
};
TranslatedKey TranslateGlfwKey(int key, int scancode, int action, int mods);
NQ::BasicEvents::OnMouseButtonEvent TranslateGlfwMouseButton(int button, int action);

// Keys of the engine key table reach OnWindowKey with the raw GLFW key;
// other keys are dropped. Key -1 is how the window layer delivers a hot key:
// the scancode argument is the hot key's id and goes to OnWindowHotKey
// instead.
void GlfwKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
void GlfwCharCallback(GLFWwindow* window, unsigned int codepoint);
// Left, right and middle become 0, 1, 2, any other button 255.
void GlfwMouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
// The position with the window's size at that moment.
void GlfwCursorPosCallback(GLFWwindow* window, double x, double y);
// Only the vertical offset is passed on.
void GlfwScrollCallback(GLFWwindow* window, double xOffset, double yOffset);
void GlfwIconifyCallback(GLFWwindow* window, int iconified);

// Installs the six input callbacks above on `window`.
void InstallGlfwInputCallbacks(GLFWwindow* window);

// Close-button behaviours the host chooses (through the execution driver).
// Both cancel the close. "To background" tells the listener
// (OnWindowCloseToBackground), which closes the opened project and sends the
// window to the background. "Dock" keeps the window where the host put
// it: on Linux the host embeds the engine window itself, so nothing needs
// re-parenting.
void GlfwCloseToBackgroundCallback(GLFWwindow* window);
void GlfwCloseDockCallback(GLFWwindow* window);
