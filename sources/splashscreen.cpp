/*
 * Shows a looping picture in its own window while the calling thread goes on working. The
 * constructor decodes the image, creates a hidden window and starts the thread that runs Animate,
 * so drawing begins before Show. Hide and the destructor clear m_running, join the thread and only
 * then destroy the window. m_created and m_hidden belong to the calling thread; the atomic
 * m_running is the stop signal between the two.
 */
#include "splashscreen.h"

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <chrono>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "processwindows.h"

namespace {

void LoadAnimation(const std::string& resourceName, SplashAnimation& animation) {
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile(resourceName, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) {
    Log(0, "No splash image %s", resourceName.c_str());
    return;
  }
  // A failed decode leaves `animation` empty, which the constructor takes as having nothing to
  // show.
  if (!DecodeSplashAnimation(ReadFileToString(file), animation))
    LOG_WARNING("Splash image %s could not be decoded", resourceName.c_str());
}

}  // namespace

SplashScreen::SplashScreen(const std::string& resourceName) {
  LoadAnimation(resourceName, m_animation);
  // Nothing to show: an undrawn window would show whatever the screen held.
  if (m_animation.frames.empty()) return;
  // Also drops any core profile request set earlier, under which the glDrawPixels and glPixelZoom
  // calls in Animate would not work.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
  glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  m_window = glfwCreateWindow(m_animation.width, m_animation.height, "", nullptr, nullptr);
  // The main window must not inherit the splash's look.
  glfwDefaultWindowHints();
  if (!m_window) return;
  ProcessWindows::Add(m_window);
  CentreOnPrimaryMonitor(m_animation.width, m_animation.height);
  m_created = true;
  m_running = true;
  // Started last, because Animate reads m_window and m_animation, and its loop ends at once unless
  // m_running is already true.
  m_thread = std::thread(&SplashScreen::Animate, this);
}

SplashScreen::~SplashScreen() {
  if (!m_hidden) Hide();
  // Never shown: still the thread and window to release.
  m_running = false;
  // Destroying a std::thread that is still joinable would terminate the program. After Hide,
  // neither this step nor the next has anything left to do.
  if (m_thread.joinable()) m_thread.join();
  if (m_window) {
    ProcessWindows::Remove(m_window);
    glfwDestroyWindow(m_window);
  }
}

void SplashScreen::CentreOnPrimaryMonitor(int width, int height) {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (!monitor) return;
  int left = 0, top = 0, areaWidth = 0, areaHeight = 0;
  glfwGetMonitorWorkarea(monitor, &left, &top, &areaWidth, &areaHeight);
  // The work area's own origin is added, as it need not be 0, 0. A 600 by 400 picture in a 1920 by
  // 1040 area at the origin lands at 660, 320.
  glfwSetWindowPos(m_window, left + (areaWidth - width) / 2, top + (areaHeight - height) / 2);
}

void SplashScreen::Show() {
  if (!m_created || !m_hidden) return;
  Log(0, "Show SplashScreen");
  glfwShowWindow(m_window);
  m_hidden = false;
}

void SplashScreen::Hide() {
  if (!m_created || m_hidden) return;
  m_running = false;
  // The flag is read between pictures, so this can wait out a sleep of kStepMilliseconds.
  if (m_thread.joinable()) m_thread.join();
  Log(0, "Hide SplashScreen");
  ProcessWindows::Remove(m_window);
  glfwDestroyWindow(m_window);
  m_window = nullptr;
  // With m_created false a later Show does nothing: a splash can be shown once. The null window
  // keeps the destructor from destroying it again.
  m_created = false;
  m_hidden = true;
}

void SplashScreen::Animate() {
  glfwMakeContextCurrent(m_window);
  // Swaps do not wait for the display; the sleep in the loop sets the pace.
  glfwSwapInterval(0);
  const int width = m_animation.width, height = m_animation.height;
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 0);
  // The frames are stored top-down; GL fills bottom-up.
  glPixelZoom(1.0f, -1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const size_t count = m_animation.frames.size();
  // The 990 steps of 40 ms last at least 39.6 seconds. The delays stored in the GIF are not used.
  for (int step = 0; step < kSteps && m_running; ++step) {
    glClear(GL_COLOR_BUFFER_BIT);
    // Starts at the top edge; with the negative zoom, the rows then run downwards.
    glWindowPos2i(0, height);
    // The remainder repeats the animation: with 12 frames, step 25 draws frame 1.
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_animation.frames[step % count].data());
    glfwSwapBuffers(m_window);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMilliseconds));
  }
  // The window may only be destroyed once no thread holds its context.
  glfwMakeContextCurrent(nullptr);
}
