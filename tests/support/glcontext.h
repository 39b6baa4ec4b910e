#pragma once
// A hidden GLFW window whose OpenGL 4.5 compatibility context is current on
// the constructing thread for the object's lifetime (under Xvfb, Mesa's
// software rasteriser). GL tests make one in their fixture. Making and
// destroying it starts a GL context generation each, so the engine's GL
// caches never hand a test what an earlier test's context made.
struct GLFWwindow;

namespace testing_support {

class HiddenGLContext {
 public:
  HiddenGLContext();
  ~HiddenGLContext();
  HiddenGLContext(const HiddenGLContext&) = delete;
  HiddenGLContext& operator=(const HiddenGLContext&) = delete;

  bool Valid() const { return m_window != nullptr; }
  void MakeCurrent();
  static void ReleaseCurrent();

 private:
  GLFWwindow* m_window = nullptr;
};

}  // namespace testing_support
