#pragma once
// ExecutionDriver: what a host starts the engine with. It owns the
// application object, the desktop window with its OpenGL context and, in the
// asynchronous modes, the render thread.
//
// Manual mode: the host's thread calls Initialize, then Update once per
// frame. Async modes: RunAsync starts the render thread, which initialises
// and then runs frames back to back; the host steers it with the window
// requests and stops it with Close, Wait or Terminate.
//
// An engine whose initialisation failed did not start: every call that
// would act on it (a frame, a window request, Close) logs an error and
// returns false, and only Terminate (to free what the attempt made) and a
// new start do anything.
//
// Threads: every public operation is a host call. Everything touching the
// window or OpenGL runs on the render thread (the worker, or the host's
// thread in Manual mode).
//
// Locks, never two held at once:
//   m_mutex: the request/idle hand-over with m_updateRequestedCondition and
//            m_frameDoneCondition;
//   m_initialisedMutex: the end of initialisation, m_initialisedCondition;
//   m_windowStateMutex: m_windowState.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "glfwcallbacks/windowinputlistener.h"
#include "misc/filehelpers/crashdump.h"
#include "vqapplication.h"

struct GLFWwindow;
class GlfwSelectorWindow;
class SplashScreen;

// The driver stands behind its window for the GLFW callbacks and passes the
// input on to the application; privately, as hosts never call those.
class ExecutionDriver : private WindowInputListener {
 public:
  enum Mode { NotInitialized = 0, Manual = 1, Async = 2, AsyncAuto = 3 };
  enum WindowState {
    Initial = 0,
    RunningBackground = 1,
    GoingToEnterForeground = 2,
    GoingToEnterBackground = 3,
    RunningForeground = 4,
    GoingToExit = 5
  };

  ExecutionDriver();
  ~ExecutionDriver();
  // The library's one driver, which the flat host functions share. Made at
  // first use and never destroyed: a host may still call in while the
  // process exits, after the engine's other statics are gone.
  static ExecutionDriver& GetLibraryDriver();
  ExecutionDriver(const ExecutionDriver&) = delete;
  ExecutionDriver& operator=(const ExecutionDriver&) = delete;

  // Manual mode: initialises on the caller's thread. 0 ready, 1 failed.
  int Initialize(bool crashDumps = true, bool torchMode = false);
  // Async modes: starts the render thread and blocks until it has
  // initialised (0) or initialisation failed or the driver was stopped (1).
  // After a failed initialisation the render thread has ended; Terminate
  // (or the destructor) still joins it.
  int RunAsync(bool console, bool autoUpdate, bool crashDumps = true, bool torchMode = false);
  // Manual mode: one frame. False when the engine did not start or in
  // another mode.
  bool Update();
  // Async modes: asks the worker for frames (it then runs them back to
  // back). False when the engine did not start.
  bool RequestUpdate();
  // Async modes: blocks until the driver stops, then terminates it. Manual
  // mode: terminates it (see Terminate).
  void Wait();
  // Async modes: stops and joins the worker. Manual mode: frees the
  // application and destroys the window on the caller's thread (the one
  // that initialised), so that Initialize may start the engine again.
  void Terminate();

  // The window requests, carried out at the next frame. False (nothing
  // asked) when the engine did not start.
  bool Close();
  bool BringForeground();
  bool BringBackground();
  bool IsGoingToEnterForeground() const;
  bool IsGoingToEnterBackground() const;
  bool IsRunningBringBackground() const;
  bool IsRunningForeground() const;
  bool IsGoingToExit();

  // Takes effect at the next window creation.
  void SetDecorated();
  void SetIsChildWindow(bool child);
  // False when the engine did not start.
  bool SetCloseToBackground(bool toBackground);

  vqApplication* GetApp() { return &m_app; }
  // The native (X11) window of the engine's window; null without one.
  void* GetHWND();
  Mode GetMode() const { return m_mode; }
  // Whether the start-up splash is on screen: from initialisation (when it
  // was asked for) until the first frame.
  bool IsSplashShown() const;
  // Whether the engine has its own window and OpenGL context.
  bool HasWindow() const { return m_hasWindow && m_window != nullptr; }
  // Whether the last initialisation succeeded and the engine was not
  // stopped since. Any thread.
  bool IsStarted() const { return m_started; }
  static void DoUpdateFinalize() {}

 private:
  int _Initialize(bool splash, bool crashDumps, bool torchMode);
  int _RunAsync(bool console, bool splash, bool autoUpdate, bool crashDumps, bool torchMode);
  void _Update();
  void _RequestUpdate();
  void _Wait();
  void _Terminate();
  void Worker();
  void WorkerTask(bool splash, bool autoUpdate, bool crashDumps, bool torchMode);
  void CreateConsole();
  bool HasDrawCycle();
  // True when the engine started; otherwise logs that `call` has no engine.
  bool RequireStarted(const char* call) const;

  bool CreateWindow();
  void LogGraphicsInfo();
  void UpdateWindowState();
  void DrawFrame();
  void NotifyStopped();
  // Frees the application and destroys the splash and the window.
  void ReleaseEngine();
  // Terminates GLFW and gives back the error callback that was installed
  // before this driver's initialisation.
  void ShutDownGlfw();
  void InstallCrashHandler();

  void OnWindowKey(const NQ::BasicEvents::OnKeyEvent& event) override;
  void OnWindowHotKey(int id) override;
  void OnWindowChar(const NQ::BasicEvents::OnCharEvent& event) override;
  void OnWindowMouseButton(const NQ::BasicEvents::OnMouseButtonEvent& event) override;
  void OnWindowMouseMove(const NQ::BasicEvents::OnMouseMoveEvent& event) override;
  void OnWindowScroll(const NQ::BasicEvents::OnScrollEvent& event) override;
  void OnWindowIconify(bool iconified) override;
  // Closes the opened project and goes to the background.
  void OnWindowCloseToBackground() override;

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_updateRequested{false};
  std::atomic<bool> m_busy{false};
  std::mutex m_mutex;
  std::condition_variable m_updateRequestedCondition;
  std::condition_variable m_frameDoneCondition;
  std::atomic<bool> m_initialised{false};
  std::condition_variable m_initialisedCondition;
  std::mutex m_initialisedMutex;
  std::thread m_worker;
  std::function<void()> m_task;
  vqApplication m_app;
  GLFWwindow* m_window = nullptr;
  // The window as the VR selector switches it; made with the selector.
  std::shared_ptr<GlfwSelectorWindow> m_selectorWindow;
  // The error callback before the driver put its own in, while its own is.
  bool m_errorCallbackInstalled = false;
  void (*m_previousErrorCallback)(int, const char*) = nullptr;
  double m_lastTime = 0.0;
  // Written under m_windowStateMutex; the Is... queries read it without.
  std::atomic<WindowState> m_windowState{Initial};
  mutable std::mutex m_windowStateMutex;
  bool m_decorated = false;
  bool m_hasWindow = true;
  Mode m_mode = NotInitialized;
  // The result of the last initialisation, passed on by RunAsync.
  std::atomic<int> m_initResult{1};
  // Set by a successful initialisation (on the render thread), cleared when
  // the engine stops.
  std::atomic<bool> m_started{false};
  // Made by the first initialisation that asks for crash reports.
  std::unique_ptr<CrashDump> m_crashDump;
  std::unique_ptr<SplashScreen> m_splash;
};
