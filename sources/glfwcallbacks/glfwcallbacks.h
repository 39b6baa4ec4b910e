#pragma once
// Callbacks the execution driver installs on GLFW. They run on the render
// thread (GLFW calls them from glfwPollEvents and from failing GLFW calls).

// Logs a GLFW error; for an unavailable client API also tells the user that
// rendering is disabled.
void GlfwErrorCallback(int code, const char* description);
