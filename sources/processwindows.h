#pragma once
// ProcessWindows: the engine's own top-level GLFW windows (the main window,
// the splash screen, the profiler), in the order they were made. Their
// owners add a window right after creating it and remove it just before
// destroying it, so that the script console can hide every window the
// engine shows and bring the same ones back afterwards.
//
// Thread: any; one mutex guards the list. GLFW itself wants the windows
// shown and hidden on the main thread, which is the callers' concern.
#include <vector>

struct GLFWwindow;

namespace ProcessWindows {

void Add(GLFWwindow* window);
void Remove(GLFWwindow* window);
// A copy of the list: windows removed afterwards are no longer the
// caller's to touch, so the console checks IsListed before each call.
std::vector<GLFWwindow*> List();
bool IsListed(GLFWwindow* window);

}  // namespace ProcessWindows
