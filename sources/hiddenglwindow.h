#pragma once
// HiddenGLWindow: an invisible GLFW window whose OpenGL context is current
// on the constructing thread while the object lives, for the command-line
// reports that stream or render a project off screen without the
// application. No other GL context may be current on that thread.
//
// Thread: construct, use and destroy on one thread; GLFW is initialised
// and terminated with the object, so one at a time per process.
struct GLFWwindow;

class HiddenGLWindow {
 public:
  explicit HiddenGLWindow(const char* title);
  ~HiddenGLWindow();
  HiddenGLWindow(const HiddenGLWindow&) = delete;
  HiddenGLWindow& operator=(const HiddenGLWindow&) = delete;

  bool Valid() const { return m_window != nullptr; }

 private:
  GLFWwindow* m_window = nullptr;
};
