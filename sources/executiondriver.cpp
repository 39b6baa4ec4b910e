/*
 * Carries the engine from its window's creation through its frames to teardown, on the host's
 * thread or on a worker. In the async modes the worker runs one stored task again and again: the
 * first pass initialises, later ones poll events, update the application, settle the window state
 * and draw. Window requests from the host just record a state under its mutex, and the next frame
 * acts on it. The destructor stops and joins the worker before it releases the application, the
 * window and GLFW, in that order.
 */
#include "executiondriver.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "configsettings/configmanager.h"
#include "core.h"
#include "displayconnection.h"
#include "enginestartrefusal.h"
#include "glfwselectorwindow.h"
#include "glfwcallbacks/glfwcallbacks.h"
#include "misc/systemqueries.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/glcontextgeneration.h"
#include "processwindows.h"
#include "splashscreen.h"
#include "vrselector/vrselector.h"
#include "windowmetrics.h"

namespace {

// GL_NVX_gpu_memory_info queries.
constexpr GLenum kDedicatedVidmemNvx = 0x9047;
constexpr GLenum kTotalAvailableMemoryNvx = 0x9048;
constexpr GLenum kCurrentAvailableVidmemNvx = 0x9049;

// Both outputs hold 96 before the first early return, so a missing monitor or video mode still
// leaves the caller a density to size the window with.
void PrimaryMonitorDensity(int* dpiX, int* dpiY) {
  *dpiX = 96;
  *dpiY = 96;
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (monitor == nullptr) return;
  const GLFWvidmode* mode = glfwGetVideoMode(monitor);
  int widthMM = 0, heightMM = 0;
  glfwGetMonitorPhysicalSize(monitor, &widthMM, &heightMM);
  if (mode == nullptr) return;
  *dpiX = NQ::PixelDensity(mode->width, widthMM);
  *dpiY = NQ::PixelDensity(mode->height, heightMM);
}

void LogMemoryStatus() {
  const SystemMemoryStatus status = GetSystemMemoryStatus();
  Log(0, "-------------------------- RAM USAGE --------------------------");
  Log(0, "There is\t%" PRIu64 " percent of memory in use.", status.memoryLoad);
  Log(0, "There are %" PRIu64 " total of physical memory.", status.totalPhysical);
  Log(0, "There are %" PRIu64 " free of physical memory.", status.freePhysical);
  Log(0, "There are %" PRIu64 " total of paging file.", status.totalPageFile);
  Log(0, "There are %" PRIu64 " free of paging file.", status.freePageFile);
  Log(0, "There are %" PRIu64 " total of virtual memory.", status.totalVirtual);
  Log(0, "There are %" PRIu64 " free of virtual memory.", status.freeVirtual);
  Log(0, "There are %" PRIu64 " free of extended memory.", status.freeExtendedVirtual);
  Log(0, "----------------8<--------------------------8<-----------------");
}

}  // namespace

ExecutionDriver::ExecutionDriver() = default;

ExecutionDriver::~ExecutionDriver() {
  // The worker must be gone first: it could still be running a frame on the application and window
  // that ReleaseEngine frees. GLFW goes last because destroying the window needs it.
  _Terminate();
  ReleaseEngine();
  m_crashDump.reset();
  ShutDownGlfw();
}

void ExecutionDriver::ShutDownGlfw() {
  glfwTerminate();
  // GLFW keeps its error callback across glfwTerminate, so the earlier one has to be put back by
  // hand. The flag makes a second call stop here instead of overwriting a callback the host has
  // set since.
  if (!m_errorCallbackInstalled) return;
  glfwSetErrorCallback(m_previousErrorCallback);
  m_errorCallbackInstalled = false;
}

ExecutionDriver& ExecutionDriver::GetLibraryDriver() {
  // The language runs a local static's initialiser once even when several threads arrive together,
  // so hosts racing on the first call share one driver.
  static ExecutionDriver* driver = new ExecutionDriver();
  return *driver;
}

void ExecutionDriver::ReleaseEngine() {
  m_started = false;
  // Freeing GL objects needs their context current on the calling thread. After an async run this
  // works because Worker unbinds the context before its thread ends; a context can be current on
  // one thread at a time.
  if (HasWindow()) glfwMakeContextCurrent(m_window);
  if (m_app.IsInitialised()) m_app.Free();
  // A start-up that never reached its first frame still shows the splash.
  m_splash.reset();
  if (HasWindow()) {
    glfwSetWindowUserPointer(m_window, nullptr);
    glfwMakeContextCurrent(nullptr);
    ProcessWindows::Remove(m_window);
    // The selector window was built on this raw handle, so the driver gives up its share before
    // the handle dies.
    m_selectorWindow.reset();
    glfwDestroyWindow(m_window);
    m_window = nullptr;
    // CreateWindow advances the generation too, so it changes both when a context appears and when
    // it goes.
    NQ::GLContextGeneration::Advance();
  }
}

int ExecutionDriver::Initialize(bool crashDumps, bool torchMode) {
  VQASSERT(m_mode == NotInitialized, "Execution Driver was previously initialized");
  // Initialising twice would build every service again over the live ones.
  if (m_mode != NotInitialized) return 1;
  // Set before the attempt and kept if it fails: a second Initialize then returns 1 until
  // Terminate has put the mode back to NotInitialized.
  m_mode = Manual;
  return _Initialize(true, crashDumps, torchMode);
}

int ExecutionDriver::RunAsync(bool console, bool autoUpdate, bool crashDumps, bool torchMode) {
  VQASSERT(m_mode == NotInitialized, "Execution Driver was already initialized");
  if (m_mode != NotInitialized) return 1;
  m_mode = autoUpdate ? AsyncAuto : Async;
  return _RunAsync(console, true, autoUpdate, crashDumps, torchMode);
}

bool ExecutionDriver::RequireStarted(const char* call) const {
  if (m_started) return true;
  LOG_ERROR("%s: the engine did not start", call);
  return false;
}

bool ExecutionDriver::Update() {
  VQASSERT(m_mode == Manual, "\"Update\" should not be called if in async mode");
  if (m_mode != Manual || !RequireStarted("Update")) return false;
  _Update();
  return true;
}

bool ExecutionDriver::RequestUpdate() {
  VQASSERT(m_mode == Async || m_mode == AsyncAuto, "Execution Driver is not in async mode");
  if (!RequireStarted("RequestUpdate")) return false;
  _RequestUpdate();
  return true;
}

void ExecutionDriver::Wait() {
  VQASSERT(m_mode == Async || m_mode == AsyncAuto,
           "Execution Driver is not in async mode, nothing to wait for");
  // No frame of the host's thread is running: the engine stops at once, and
  // whole, so that a later Initialize starts afresh.
  if (m_mode == Manual) {
    Terminate();
    return;
  }
  _Wait();
}

void ExecutionDriver::Terminate() {
  if (m_mode == Manual) {
    // A fresh application for the next start; the old one is freed while
    // its context is current, so its GL objects go with it.
    if (HasWindow()) glfwMakeContextCurrent(m_window);
    m_app = vqApplication();
    ReleaseEngine();
    ShutDownGlfw();
    {
      std::lock_guard<std::mutex> lock(m_windowStateMutex);
      // A state left from this run, such as GoingToExit, would otherwise steer the first frame of
      // the next start.
      m_windowState = Initial;
    }
    // There is no worker to join in this mode; the call is needed for resetting the mode and
    // flags, which lets Initialize run again.
    _Terminate();
    return;
  }
  VQASSERT(m_mode == Async || m_mode == AsyncAuto,
           "Execution Driver is not in async mode, nothing to terminate");
  _Terminate();
}

bool ExecutionDriver::Close() {
  if (!RequireStarted("Close")) return false;
  std::lock_guard<std::mutex> lock(m_windowStateMutex);
  // Recorded here and nothing more. In the async modes WorkerTask finds it after its frame and
  // stops the worker; in Manual mode drawing ceases and the host learns of it through
  // IsGoingToExit.
  m_windowState = GoingToExit;
  return true;
}

bool ExecutionDriver::BringForeground() {
  if (!RequireStarted("BringForeground")) return false;
  std::lock_guard<std::mutex> lock(m_windowStateMutex);
  // The state has room for one request, so a BringBackground made before the next frame replaces
  // this one.
  m_windowState = GoingToEnterForeground;
  return true;
}

bool ExecutionDriver::BringBackground() {
  if (!RequireStarted("BringBackground")) return false;
  std::lock_guard<std::mutex> lock(m_windowStateMutex);
  m_windowState = GoingToEnterBackground;
  return true;
}

bool ExecutionDriver::IsGoingToEnterForeground() const { return m_windowState == GoingToEnterForeground; }
bool ExecutionDriver::IsGoingToEnterBackground() const { return m_windowState == GoingToEnterBackground; }
bool ExecutionDriver::IsRunningBringBackground() const { return m_windowState == RunningBackground; }
bool ExecutionDriver::IsRunningForeground() const { return m_windowState == RunningForeground; }

bool ExecutionDriver::IsGoingToExit() {
  std::lock_guard<std::mutex> lock(m_windowStateMutex);
  return m_windowState == GoingToExit;
}

bool ExecutionDriver::HasDrawCycle() {
  std::lock_guard<std::mutex> lock(m_windowStateMutex);
  return m_windowState == RunningForeground;
}

void ExecutionDriver::SetDecorated() { m_decorated = true; }

void ExecutionDriver::SetIsChildWindow(bool child) {
  // A child window's close flag is left to the frame, which sends it to the
  // background; otherwise the close puts the window back into the host.
  if (HasWindow()) glfwSetWindowCloseCallback(m_window, child ? nullptr : GlfwCloseDockCallback);
  // UpdateWindowState reads this when the window's close flag is set: true sends the window to the
  // background, false leads to GoingToExit.
  ConfigManager::SetBoolVariable("childWindow", child);
}

bool ExecutionDriver::SetCloseToBackground(bool toBackground) {
  if (!RequireStarted("SetCloseToBackground")) return false;
  if (HasWindow()) {
    // A GLFW window has one close callback, so this replaces the choice SetIsChildWindow made, and
    // a later SetIsChildWindow replaces this one.
    glfwSetWindowCloseCallback(m_window, toBackground ? GlfwCloseToBackgroundCallback : GlfwCloseDockCallback);
  }
  return true;
}

void* ExecutionDriver::GetHWND() {
  if (!HasWindow()) return nullptr;
  // An X11 window id is an integer, carried here in a pointer's type: callers convert it back and
  // must not dereference it.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(glfwGetX11Window(m_window)));
}

int ExecutionDriver::_RunAsync(bool console, bool splash, bool autoUpdate, bool crashDumps,
                               bool torchMode) {
  if (console) CreateConsole();
  // The task and the cleared flag must be in place before the thread starts, as Worker calls
  // m_task without a lock.
  m_task = [this, splash, autoUpdate, crashDumps, torchMode] {
    WorkerTask(splash, autoUpdate, crashDumps, torchMode);
  };
  m_initialised = false;
  m_worker = std::thread(&ExecutionDriver::Worker, this);
  _RequestUpdate();

  std::unique_lock<std::mutex> lock(m_initialisedMutex);
  for (;;) {
    // Tested under the lock before waiting, so a worker that finished first is not missed. A
    // failed start sets m_stop before m_initialised, and whichever of the two tests sees it
    // returns 1.
    if (m_initialised) return m_initResult.load();
    if (m_stop) {
      m_frameDoneCondition.notify_all();
      return 1;
    }
    m_initialisedCondition.wait(lock);
  }
}

void ExecutionDriver::WorkerTask(bool splash, bool autoUpdate, bool crashDumps, bool torchMode) {
  if (m_initialised) {
    _Update();
    if (autoUpdate) _RequestUpdate();
  } else {
    m_initResult = _Initialize(splash, crashDumps, torchMode);
    // A start that failed left no engine to run frames on (nor, when it
    // failed before GLFW, a window): the render thread ends with it.
    if (m_initResult != 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    std::lock_guard<std::mutex> lock(m_initialisedMutex);
    m_initialised = true;
    m_initialisedCondition.notify_all();
    if (m_initResult != 0) return;
  }
  // Reached after a frame as well as after a successful start. The exit may come from Close or
  // from UpdateWindowState handling the window's close.
  if (m_windowState.load() != GoingToExit) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_started = false;
  // Waiters are woken before the application is freed, yet Wait still returns after that:
  // _Terminate joins this thread. The release has to happen here, where the context is current.
  NotifyStopped();
  // Release the old application before a fresh one takes its place.
  if (m_app.IsInitialised()) m_app.Free();
  m_app = vqApplication();
}

// Wakes everyone who waits on the driver after m_stop was set.
void ExecutionDriver::NotifyStopped() {
  {
    // This lock is dropped at the end of the block, before m_mutex is taken, so two are not held
    // together. Changing the flag under it keeps RunAsync from missing the wake between its test
    // and its wait.
    std::lock_guard<std::mutex> lock(m_initialisedMutex);
    m_initialised = true;
    m_initialisedCondition.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frameDoneCondition.notify_all();
  m_updateRequestedCondition.notify_all();
}

void ExecutionDriver::Worker() {
  while (!m_stop) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_updateRequested) {
        m_frameDoneCondition.notify_all();
        if (m_stop) break;
        m_updateRequestedCondition.wait(lock);
      }
      if (m_stop) break;
      // Marked under the same lock as the request test, so that no waiter can see the worker as
      // idle between taking a request and starting on it.
      m_busy = true;
    }
    // Runs with no driver lock held, so the host can make requests or ask for a stop while a frame
    // is being made.
    m_task();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = false;
    m_frameDoneCondition.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = false;
    m_frameDoneCondition.notify_all();
  }
  // The context must not stay bound to a thread that is gone.
  if (HasWindow()) glfwMakeContextCurrent(nullptr);
}

void ExecutionDriver::_RequestUpdate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The worker does not clear this, so one request keeps frames coming until m_stop is set.
  // _RunAsync makes the first request itself, which gives the worker its initialising pass.
  m_updateRequested = true;
  m_updateRequestedCondition.notify_all();
}

void ExecutionDriver::_Wait() {
  // With no render thread there is nothing that could ever finish a frame.
  if (!m_worker.joinable()) {
    _Terminate();
    return;
  }
  {
    // As the request flag stays set once raised, this wait ends with m_stop: after an exit, a
    // failed start or a Terminate.
    std::unique_lock<std::mutex> lock(m_mutex);
    while ((m_updateRequested || m_busy) && !m_stop) m_frameDoneCondition.wait(lock);
  }
  _Terminate();
}

void ExecutionDriver::_Terminate() {
  m_started = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  NotifyStopped();
  // The order matters: m_stop is raised, sleepers are woken, the thread is joined, and then the
  // flag is lowered. Lowering it earlier could let the worker loop on and the join hang. A frame
  // in progress is finished first. Must not run on the worker, which cannot join itself.
  if (m_worker.joinable()) m_worker.join();
  m_stop = false;
  m_initialised = false;
  m_mode = NotInitialized;
}

void ExecutionDriver::CreateConsole() {
  // Linux processes inherit their terminal: keep the C and C++ streams in
  // step and clear any error state left from an earlier detached run.
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
  std::cin.clear();
  std::wcout.clear();
  std::wcerr.clear();
  std::wcin.clear();
}

int ExecutionDriver::_Initialize(bool splash, bool crashDumps, bool torchMode) {
  Log(0, "Working directory: %s", GetWorkingDirectory().c_str());
  if (!m_app.SetupFileSystem()) return 1;
  // Asked before GLFW and the window exist, so a refusal leaves neither to undo.
  if (const std::string refusal = EngineStartRefusal(kApplicationGLBytes); !refusal.empty()) {
    LOG_ERROR("%s", refusal.c_str());
    return 1;
  }
  m_app.SetTorchMode(torchMode);
  if (crashDumps && !m_crashDump) InstallCrashHandler();
  LogMemoryStatus();

  // An async Terminate leaves GLFW and this callback in place. Without the flag, a restart would
  // save the driver's own callback as the earlier one and the host's would be lost.
  if (!m_errorCallbackInstalled) m_previousErrorCallback = glfwSetErrorCallback(GlfwErrorCallback);
  m_errorCallbackInstalled = true;
  Log(0, "Compiled against GLFW %d.%d.%d", GLFW_VERSION_MAJOR, GLFW_VERSION_MINOR,
      GLFW_VERSION_REVISION);
  if (!glfwInit()) {
    LOG_ERROR("Failed to initialize GLFW");
    m_hasWindow = false;
    return 1;
  }
  // Installed before the splash and the main window are made, so a connection lost during start-up
  // is handled as well.
  DisplayConnection::EndProcessWhenLost();
  if (splash) {
    m_splash = std::make_unique<SplashScreen>();
    m_splash->Show();
  }
  // Failing to get a window does not fail the start: the application is told through SetHasGlfw
  // and initialises without one, and _Update then merely sleeps.
  m_hasWindow = CreateWindow();
  if (m_hasWindow) {
    LogGraphicsInfo();
    glEnable(GL_FRAMEBUFFER_SRGB);
    glfwSwapInterval(GlfwSelectorWindow::kStartSwapInterval);
  }
  m_app.SetHasGlfw(m_hasWindow);
  if (m_app.Init() != 0) return 1;
  if (m_hasWindow) {
    m_app.InjectHWND(GetHWND());
    // The selector is fetched after Init has succeeded and may be null; then m_selectorWindow
    // stays empty and DrawFrame skips it.
    if (VRSelector* selector = m_app.GetCore()->GetVRSelector()) {
      m_selectorWindow = std::make_shared<GlfwSelectorWindow>(m_window);
      selector->SetWindow(m_selectorWindow);
    }
  }
  // Replaces a child setting made before the start.
  ConfigManager::SetBoolVariable("childWindow", false);
  // Raised last, so host calls on other threads are refused until the steps above are done.
  m_started = true;
  return 0;
}

// Reports go to "CrashDumps" in the product folder of the user's documents,
// named after the build the archive describes.
void ExecutionDriver::InstallCrashHandler() {
  // Relies on SetupFileSystem having succeeded, which _Initialize sees to before it calls this.
  const boost::filesystem::path folder =
      NQ::FileSystem::GetAbsolutePath("CrashDumps", NQ::Location::Documents);
  m_crashDump = std::make_unique<CrashDump>();
  CrashDump::SetPathForSavingCrashDumps(folder.string());
  CrashDump::SetBuildNumber(m_app.GetBuildNumber(), m_app.GetGitDescribe());
  CrashDump::SetLogKey(ConfigManager::GetCrashLogKey());
}

bool ExecutionDriver::CreateWindow() {
  // GLFW may have been running before this engine (a host's or an earlier
  // run's windows): start from the default hints.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  glfwWindowHint(GLFW_RED_BITS, 8);
  // Lets the GL_FRAMEBUFFER_SRGB that _Initialize enables take effect on the window's own
  // framebuffer.
  glfwWindowHint(GLFW_SRGB_CAPABLE, GLFW_TRUE);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  if (!m_decorated) glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  // The window stays hidden until UpdateWindowState carries out a foreground request.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

  int dpiX = 96, dpiY = 96;
  PrimaryMonitorDensity(&dpiX, &dpiY);
  m_app.SetDPI(NQ::ApplicationDensity(dpiX), NQ::ApplicationDensity(dpiY));
  m_window = glfwCreateWindow(NQ::InitialWindowWidth(dpiX), NQ::InitialWindowHeight(dpiX),
                              "Velquor", nullptr, nullptr);
  ProcessWindows::Add(m_window);
  if (m_window == nullptr) {
    glfwTerminate();
    LOG_ERROR("Failed to create window");
    return false;
  }
  // GLFW stores a void pointer, so the cast to the base type comes first: a reader must convert
  // back to exactly WindowInputListener*, whose address may differ from the driver's.
  glfwSetWindowUserPointer(m_window, static_cast<WindowInputListener*>(this));
  InstallGlfwInputCallbacks(m_window);
  glfwSetDropCallback(m_window, [](GLFWwindow*, int, const char**) {});
  glfwMakeContextCurrent(m_window);
  NQ::GLContextGeneration::Advance();
  return true;
}

void ExecutionDriver::LogGraphicsInfo() {
  if (epoxy_gl_version() == 0) LOG_ERROR("failed to initialize OpenGL");
  Log(0, "OpenGL %s GLSL: %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
      reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
  Log(0, "-------------------------- VRAM USAGE --------------------------");
  // These enumerants exist with the extension alone; querying them without it would raise a GL
  // error and leave the zeros in place.
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    GLint dedicated = 0, total = 0, available = 0;
    glGetIntegerv(kDedicatedVidmemNvx, &dedicated);
    glGetIntegerv(kTotalAvailableMemoryNvx, &total);
    glGetIntegerv(kCurrentAvailableVidmemNvx, &available);
    Log(0, "TGPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX\t %d kb.", dedicated);
    Log(0, "GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX %d Kb", total);
    Log(0, "GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX %d Kb", available);
  } else {
    Log(0, "Video memory: unknown");
  }
  Log(0, "----------------8<--------------------------8<-----------------");
}

bool ExecutionDriver::IsSplashShown() const { return m_splash && m_splash->IsShown(); }

void ExecutionDriver::_Update() {
  m_splash.reset();
  if (!m_hasWindow) {
    // Without a window there is nothing to pace the frames: do not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return;
  }
  const double now = glfwGetTime();
  // Subtracted in double and narrowed afterwards: after 100,000 seconds a float moves in steps of
  // about 0.008, too coarse for a frame of 0.016.
  const double dt = now - m_lastTime;
  m_lastTime = now;
  // Must run without m_windowStateMutex held: a callback can reach BringBackground through
  // OnWindowCloseToBackground, and that locks the mutex.
  glfwPollEvents();
  m_app.Update(static_cast<float>(dt));
  // Comes after the events and before the draw test, so a request made by a callback shows or
  // hides the window in this same frame.
  UpdateWindowState();
  if (HasDrawCycle()) {
    DrawFrame();
  } else {
    // With no buffer swap to pace a hidden window's loop, the pause holds it to about 100 passes a
    // second.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ExecutionDriver::UpdateWindowState() {
  std::lock_guard<std::mutex> lock(m_windowStateMutex);
  if (m_windowState == GoingToEnterForeground) {
    m_windowState = RunningForeground;
    glfwShowWindow(m_window);
    glfwFocusWindow(m_window);
  }
  // Tested after the foreground request, so a close pending in the same frame wins and the window
  // is hidden again.
  const bool closeRequested = glfwWindowShouldClose(m_window);
  if (closeRequested || m_windowState == GoingToEnterBackground) {
    const bool wasGoingToBackground = m_windowState == GoingToEnterBackground;
    // GLFW leaves the flag set until told otherwise; kept, it would hide the window again at the
    // next frame after it was brought back.
    glfwSetWindowShouldClose(m_window, GLFW_FALSE);
    glfwHideWindow(m_window);
    // A background request ends in RunningBackground whatever childWindow says. A close by the
    // user does so with childWindow true, and otherwise gives GoingToExit.
    m_windowState = ConfigManager::GetBoolVariable("childWindow") || wasGoingToBackground
                        ? RunningBackground
                        : GoingToExit;
  }
}

void ExecutionDriver::DrawFrame() {
  NQ::ScreenBufferSizes sizes;
  // Window size is in screen coordinates and framebuffer size in pixels; the two can differ, so
  // both are read afresh for each drawn frame.
  glfwGetWindowSize(m_window, &sizes.m_windowWidth, &sizes.m_windowHeight);
  glfwGetFramebufferSize(m_window, &sizes.m_framebufferWidth, &sizes.m_framebufferHeight);
  m_app.SetScreenViewportSize(sizes);
  m_app.DrawAll();
  // What this frame's selector switches asked of the pacing counts from
  // this very swap on.
  if (m_selectorWindow != nullptr) m_selectorWindow->ApplySwapInterval();
  glfwSwapBuffers(m_window);
}

void ExecutionDriver::OnWindowKey(const NQ::BasicEvents::OnKeyEvent& event) { m_app.OnKeyPressed(event); }

void ExecutionDriver::OnWindowHotKey(int id) { m_app.OnHotKey(id); }

void ExecutionDriver::OnWindowChar(const NQ::BasicEvents::OnCharEvent& event) { m_app.OnCharEvent(event); }

void ExecutionDriver::OnWindowMouseButton(const NQ::BasicEvents::OnMouseButtonEvent& event) {
  m_app.OnMousePressed(event);
}

void ExecutionDriver::OnWindowMouseMove(const NQ::BasicEvents::OnMouseMoveEvent& event) { m_app.OnMouseMove(event); }

void ExecutionDriver::OnWindowScroll(const NQ::BasicEvents::OnScrollEvent& event) { m_app.OnScrollEvent(event); }

void ExecutionDriver::OnWindowIconify(bool iconified) { m_app.OnIconifyEvent(iconified); }

void ExecutionDriver::OnWindowCloseToBackground() {
  m_app.CloseOpenedProject();
  // Records the request after the project is closed; when this was called from _Update's polling,
  // the window hides later in that frame.
  BringBackground();
}
