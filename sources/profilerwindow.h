#pragma once
// ProfilerWindow: the diagnostics window Alt+P opens beside the engine's
// own: renderer figures, graphics and system memory, the RAM budget, graphs
// of these over the last 40 seconds, one grid per thread pool coloured by
// what each worker does, and the engine log. A second GLFW window with its
// own GL context, drawn with Dear ImGui.
//
// GLFW makes and polls windows on the main thread only, so the window lives
// on the frame loop rather than on a thread of its own: Show asks for it,
// Update (once per engine frame) opens, draws and closes it, and the frame
// loop's event polling delivers its input. Closing it with its close button
// ends the window only; the engine runs on.
//
// Threads: the main (frame-loop) thread only. Each Update leaves the
// caller's GL context and Dear ImGui context current as it found them.
// Ownership: vqApplication owns one.
#include <array>
#include <string>
#include <vector>

struct GLFWwindow;
struct ImGuiContext;

class ProfilerWindow {
 public:
  // Seconds between the graphs' samples; 400 samples cover 40 seconds.
  static constexpr float kSampleSeconds = 0.1f;
  static constexpr int kHistory = 400;

  ProfilerWindow();
  // Closes an open window.
  ~ProfilerWindow();
  ProfilerWindow(const ProfilerWindow&) = delete;
  ProfilerWindow& operator=(const ProfilerWindow&) = delete;

  // Opens a fresh window at the next Update; an open one is closed first,
  // so two presses never make two windows.
  void Show();
  // Opens a requested window, draws an open one, and closes it once its
  // close button was pressed. Nothing when there is no display.
  void Update();
  void Close();
  bool IsOpen() const { return m_window != nullptr; }
  GLFWwindow* GetWindow() const { return m_window; }
  // The titles of the views the last Update drew, in drawing order.
  const std::vector<std::string>& GetDrawnViews() const { return m_drawnViews; }

  // The layout file in LocalAppData: the default window places followed by
  // what the user's last session saved, since a later entry for a window
  // wins. Returns the file's absolute path for Dear ImGui to save into.
  static std::string PrepareLayoutFile();

 private:
  enum Series { kFps, kFreeVram, kFreeRam, kProcessRam, kCacheSize, kReservedRam, kSeriesCount };
  struct Figures;

  // In the window's GL context.
  static Figures ReadFigures();
  bool Open();
  void DrawFrame();
  void DrawStats(const Figures& figures);
  void DrawGraphs(const Figures& figures);
  void DrawThreadPools();
  void Sample(const Figures& figures);

  GLFWwindow* m_window = nullptr;
  ImGuiContext* m_imgui = nullptr;
  bool m_showRequested = false;
  // Dear ImGui keeps the pointer, not a copy.
  std::string m_layoutFile;
  std::vector<std::string> m_drawnViews;
  std::array<std::array<float, kHistory>, kSeriesCount> m_history{};
  int m_historyPosition = 0;
  double m_nextSampleTime = 0.0;
};
