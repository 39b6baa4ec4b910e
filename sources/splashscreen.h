#pragma once
// The animated picture shown while the engine starts: a borderless window
// with a transparent background in the middle of the primary monitor that
// plays "SplashScreen.gif" from the resources. GLFW must be initialised;
// construct, show and hide it on the thread that initialised GLFW. One
// animation thread draws with the window's own GL context, so the
// initialising thread's context is never touched.
#include <atomic>
#include <string>
#include <thread>

#include "splashanimation.h"

struct GLFWwindow;

class SplashScreen {
 public:
  // Creates the window (not yet shown) and starts the animation. A missing
  // or unreadable image makes no window: Show and Hide then do nothing.
  explicit SplashScreen(const std::string& resourceName = "SplashScreen.gif");
  ~SplashScreen();
  SplashScreen(const SplashScreen&) = delete;
  SplashScreen& operator=(const SplashScreen&) = delete;

  void Show();
  // Stops the animation, waits for its thread and destroys the window. Only
  // a shown splash is hidden.
  void Hide();

  bool IsShown() const { return !m_hidden; }
  GLFWwindow* GetWindow() const { return m_window; }

  // The animation ends by itself after this many pictures if start-up takes
  // longer (the window then keeps its last picture until hidden).
  static constexpr int kSteps = 990;
  static constexpr int kStepMilliseconds = 40;

 private:
  void Animate();
  void CentreOnPrimaryMonitor(int width, int height);

  SplashAnimation m_animation;  // read only by the animation thread once started
  GLFWwindow* m_window = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
  bool m_created = false;
  bool m_hidden = true;
};
