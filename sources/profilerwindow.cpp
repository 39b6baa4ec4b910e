/*
 * Opens a second GLFW window with its own GL and Dear ImGui contexts and draws diagnostics into
 * it. Show only sets a flag; the next Update closes an old window, opens a new one and draws it.
 * DrawFrame reads the figures once and hands them to the statistics and the graphs, then draws the
 * thread pools and the log. Setup, drawing and teardown run inside a ContextScope, and the input
 * callbacks use the same scope to reach the profiler's Dear ImGui context.
 */
#include "profilerwindow.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "misc/profiler.h"
#include "processwindows.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/systemqueries.h"
#include "nqframework/nqbase/applog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/renderstats.h"

namespace {

using NQ::FileSystem;

constexpr int kWidth = 1800;
constexpr int kHeight = 950;
constexpr const char* kLayoutName = "imgui.ini";
constexpr const char* kLogView = "Logs";

// Where each view opens until the user moves it.
constexpr const char* kDefaultLayout =
    "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n"
    "[Window][Stats]\nPos=25,34\nSize=650,227\nCollapsed=0\n\n"
    "[Window][Graphs]\nPos=699,35\nSize=1084,803\nCollapsed=0\n\n"
    "[Window][Threadpool LZ4 Compression ]\nPos=27,278\nSize=297,298\nCollapsed=0\n\n"
    "[Window][Threadpool Project IO ]\nPos=343,277\nSize=183,96\nCollapsed=0\n\n"
    "[Window][Threadpool ConversionDriver ]\nPos=25,594\nSize=300,298\nCollapsed=0\n";

// The colour of a worker's button: waiting, working, throttled.
const ImVec4 kStateColours[] = {{0.255f, 0.255f, 0.255f, 1.0f}, {0.512f, 0.948f, 0.462f, 1.0f},
                                {0.587f, 0.6f, 0.085f, 1.0f}};
// In the order of kStateColours: DrawThreadPools indexes both tables with the same state number,
// so a new state needs an entry in each.
const char* const kStateNames[] = {"Waiting", "Working", "Throttled"};

// Makes a window's GL context and a Dear ImGui context current for a scope
// and restores the caller's on leaving.
class ContextScope {
 public:
  // The member initialisers note both current contexts before the body switches them. A null
  // window leaves the GL context alone and switches only Dear ImGui.
  ContextScope(GLFWwindow* window, ImGuiContext* imgui)
      : m_gl(glfwGetCurrentContext()), m_imgui(ImGui::GetCurrentContext()) {
    if (window != nullptr) glfwMakeContextCurrent(window);
    ImGui::SetCurrentContext(imgui);
  }
  ~ContextScope() {
    ImGui::SetCurrentContext(m_imgui);
    glfwMakeContextCurrent(m_gl);
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  // For a context or window about to be destroyed.
  void Forget(GLFWwindow* window, ImGuiContext* imgui) {
    if (m_gl == window) m_gl = nullptr;
    if (m_imgui == imgui) m_imgui = nullptr;
  }

 private:
  GLFWwindow* m_gl;
  ImGuiContext* m_imgui;
};

// Input arrives during the frame loop's polling, when the engine's own
// Dear ImGui context (if any) is current: each event goes to the profiler's.
ImGuiContext* ContextOf(GLFWwindow* window) { return static_cast<ImGuiContext*>(glfwGetWindowUserPointer(window)); }

// GLFW callbacks carry no object, so the context comes from the window's user pointer, which Open
// sets before it installs these four. They only hand events to Dear ImGui and need no GL, hence
// the null window.
void OnMouseButton(GLFWwindow* window, int button, int action, int mods) {
  ContextScope scope(nullptr, ContextOf(window));
  ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
}

void OnScroll(GLFWwindow* window, double x, double y) {
  ContextScope scope(nullptr, ContextOf(window));
  ImGui_ImplGlfw_ScrollCallback(window, x, y);
}

void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
  ContextScope scope(nullptr, ContextOf(window));
  ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

void OnChar(GLFWwindow* window, unsigned int codepoint) {
  ContextScope scope(nullptr, ContextOf(window));
  ImGui_ImplGlfw_CharCallback(window, codepoint);
}

// A dark theme with green accents.
void ApplyTheme() {
  ImGui::StyleColorsDark();
  ImVec4* colours = ImGui::GetStyle().Colors;
  colours[ImGuiCol_Text] = ImVec4(0.80f, 0.80f, 0.83f, 1.0f);
  colours[ImGuiCol_WindowBg] = ImVec4(0.05f, 0.05f, 0.06f, 1.0f);
  colours[ImGuiCol_TitleBgActive] = ImVec4(0.14f, 0.30f, 0.13f, 1.0f);
  colours[ImGuiCol_Button] = ImVec4(0.09f, 0.35f, 0.12f, 1.0f);
  colours[ImGuiCol_ButtonHovered] = ImVec4(0.18f, 0.57f, 0.22f, 1.0f);
  colours[ImGuiCol_PlotLinesHovered] = ImVec4(0.25f, 1.0f, 0.0f, 1.0f);
  colours[ImGuiCol_ResizeGrip] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
}

int Megabytes(uint64_t bytes) { return static_cast<int>(bytes >> 20); }

}  // namespace

struct ProfilerWindow::Figures {
  int drawCalls = 0;
  int triangles = 0;
  float fps = 0.0f;
  // Zero where the driver does not tell (only some report video memory).
  int freeVramMb = 0;
  int totalVramMb = 0;
  int freeRamMb = 0;
  int totalRamMb = 0;
  int processRamMb = 0;
  int reservedRamMb = 0;
  int cacheSizeMb = 0;
};

ProfilerWindow::ProfilerWindow() = default;
ProfilerWindow::~ProfilerWindow() { Close(); }

void ProfilerWindow::Show() { m_showRequested = true; }

void ProfilerWindow::Update() {
  if (m_showRequested) {
    // Cleared before Open, so a window that could not be created is not tried again every frame,
    // only after another Show.
    m_showRequested = false;
    Close();
    Open();
  }
  if (m_window == nullptr) return;
  if (glfwWindowShouldClose(m_window)) {
    Close();
    return;
  }
  ContextScope scope(m_window, m_imgui);
  DrawFrame();
}

bool ProfilerWindow::Open() {
  // GLFW keeps window hints from one creation to the next, so those set for an earlier window
  // would otherwise apply here.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "Velquor profiler", nullptr, nullptr);
  if (window == nullptr) {
    LOG_ERROR("The profiler window cannot be opened");
    return false;
  }
  m_window = window;
  ProcessWindows::Add(m_window);
  m_imgui = ImGui::CreateContext();
  ContextScope scope(m_window, m_imgui);
  std::printf("OpenGL %s GLSL: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
  // The engine's frame loop paces the window; waiting for its own vertical
  // blank as well would halve the engine's frame rate.
  glfwSwapInterval(0);
  m_layoutFile = PrepareLayoutFile();
  // A null name switches off both loading and saving, so a layout file that cannot be written
  // costs the user's placement but not the window.
  ImGui::GetIO().IniFilename = m_layoutFile.empty() ? nullptr : m_layoutFile.c_str();
  ApplyTheme();
  // False keeps the backend from installing its own callbacks: those would feed whichever Dear
  // ImGui context is current during polling. The four set below switch to this one first.
  ImGui_ImplGlfw_InitForOpenGL(m_window, false);
  ImGui_ImplOpenGL3_Init("#version 130");
  glfwSetWindowUserPointer(m_window, m_imgui);
  glfwSetMouseButtonCallback(m_window, OnMouseButton);
  glfwSetScrollCallback(m_window, OnScroll);
  glfwSetKeyCallback(m_window, OnKey);
  glfwSetCharCallback(m_window, OnChar);
  return true;
}

// Tears down in reverse: the backends while their contexts are current, then the Dear ImGui
// context, then the window. Returns at once when there is no window, so Update and the destructor
// call it without checking.
void ProfilerWindow::Close() {
  if (m_window == nullptr) return;
  {
    ContextScope scope(m_window, m_imgui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    // Saves the layout the user left.
    ImGui::DestroyContext(m_imgui);
    // Both contexts are going away; if the caller had them current, the scope must restore null
    // instead of a dead pointer.
    scope.Forget(m_window, m_imgui);
  }
  ProcessWindows::Remove(m_window);
  glfwDestroyWindow(m_window);
  m_window = nullptr;
  m_imgui = nullptr;
  m_drawnViews.clear();
}

// Views can be submitted only between ImGui::NewFrame and Render. The backends' NewFrame calls
// come first because they supply the display size and the time step for that frame.
void ProfilerWindow::DrawFrame() {
  m_drawnViews.clear();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  const Figures figures = ReadFigures();
  DrawStats(figures);
  DrawGraphs(figures);
  DrawThreadPools();
  AppLog::GetInstance().Draw(kLogView);
  m_drawnViews.emplace_back(kLogView);
  ImGui::Render();

  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(m_window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(m_window);
}

void ProfilerWindow::DrawStats(const Figures& figures) {
  ImGui::Begin("Stats");
  m_drawnViews.emplace_back("Stats");
  ImGui::LabelText("Drawcall count", "%d", figures.drawCalls);
  ImGui::LabelText("Triangles", "%d", figures.triangles);
  ImGui::LabelText("FPS", "%f", figures.fps);
  ImGui::LabelText("VRAM Free, MB", "%d / %d", figures.freeVramMb, figures.totalVramMb);
  ImGui::LabelText("RAM Physical Free, MB", "%d / %d", figures.freeRamMb, figures.totalRamMb);
  ImGui::LabelText("RAM used by current process , MB", "%d", figures.processRamMb);
  ImGui::LabelText("RAM reserved, MB", "%d", figures.reservedRamMb);
  ImGui::LabelText("Cache size reserved, MB", "%d", figures.cacheSizeMb);
  ImGui::End();
}

void ProfilerWindow::Sample(const Figures& figures) {
  // The order must be that of the Series enum, since the loop uses the index as the series: the
  // cache size comes before the reserved RAM here.
  const float values[kSeriesCount] = {figures.fps,
                                      static_cast<float>(figures.freeVramMb),
                                      static_cast<float>(figures.freeRamMb),
                                      static_cast<float>(figures.processRamMb),
                                      static_cast<float>(figures.cacheSizeMb),
                                      static_cast<float>(figures.reservedRamMb)};
  for (int series = 0; series < kSeriesCount; ++series) m_history[series][m_historyPosition] = values[series];
  // After the write the position names the oldest sample, which the next one overwrites: 399 is
  // followed by 0.
  m_historyPosition = (m_historyPosition + 1) % kHistory;
}

void ProfilerWindow::DrawGraphs(const Figures& figures) {
  const double now = ImGui::GetTime();
  // Zero means no sample is scheduled yet; the first frame only sets the time, and the first
  // sample falls on a later frame.
  if (m_nextSampleTime == 0.0) m_nextSampleTime = now;
  if (now > m_nextSampleTime) {
    Sample(figures);
    // Counted from the due time, not from now, so late frames do not stretch the spacing: a sample
    // due at 1.0 and taken at 1.03 is followed by one due at 1.1. After a long stall one sample
    // per frame is taken until the schedule catches up.
    m_nextSampleTime += kSampleSeconds;
  }
  const auto ram = static_cast<float>(figures.totalRamMb);
  struct Plot {
    const char* label;
    Series series;
    float top;
    float height;
  };
  const Plot plots[] = {{"FPS", kFps, 90.0f, 80.0f},
                        {"Free VRAM", kFreeVram, static_cast<float>(figures.totalVramMb), 80.0f},
                        {"Free Physical RAM", kFreeRam, ram, 120.0f},
                        {"Used by current process RAM", kProcessRam, ram, 150.0f},
                        {"Reserved RAM", kReservedRam, ram, 150.0f},
                        {"Cache", kCacheSize, ram, 150.0f}};
  ImGui::Begin("Graphs");
  m_drawnViews.emplace_back("Graphs");
  for (const Plot& plot : plots) {
    // The offset makes the plot start at the oldest sample: at position 5 it runs through 5 to
    // 399, then 0 to 4. Slots not yet filled plot as zero.
    ImGui::PlotLines(plot.label, m_history[plot.series].data(), kHistory, m_historyPosition, nullptr, 0.0f, plot.top,
                     ImVec2(0.0f, plot.height));
  }
  ImGui::End();
}

void ProfilerWindow::DrawThreadPools() {
  const Profiler& profiler = GetProfiler();
  for (const auto& [name, threads] : profiler.GetThreadPools()) {
    // The trailing space belongs to the window's name: the entries in kDefaultLayout carry it, and
    // without it they would not match.
    const std::string title = "Threadpool " + name + " ";
    ImGui::Begin(title.c_str());
    m_drawnViews.push_back(title);
    // A roughly square grid, the root rounded down: 10 workers give 3 a row, in rows of 3, 3, 3
    // and 1.
    const auto perRow = std::max<size_t>(1, static_cast<size_t>(std::sqrt(static_cast<double>(threads.size()))));
    for (size_t i = 0; i < threads.size(); ++i) {
      const int state = profiler.GetThreadState(threads[i]);
      for (ImGuiCol part : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
        ImGui::PushStyleColor(part, kStateColours[state]);
      }
      // Dear ImGui hides what follows ## but uses it in the identifier, so that two waiting
      // workers do not share one.
      const std::string label = std::string(kStateNames[state]) + "##" + std::to_string(i);
      ImGui::Button(label.c_str(), ImVec2(60.0f, 60.0f));
      ImGui::PopStyleColor(3);
      if ((i + 1) % perRow != 0) ImGui::SameLine();
    }
    ImGui::End();
  }
}

std::string ProfilerWindow::PrepareLayoutFile() {
  constexpr NQ::Location::Type kWhere = NQ::Location::LocalAppData;
  try {
    std::string saved;
    if (FileSystem::IsFile(kLayoutName, kWhere)) {
      NQ::FileHandle file = FileSystem::OpenFile(kLayoutName, NQ::IFile::FILE_READ, kWhere);
      saved = ReadFileToString(file);
    }
    const std::string text = std::string(kDefaultLayout) + "\n" + saved;
    NQ::FileHandle file = FileSystem::OpenFile(kLayoutName, NQ::IFile::FILE_WRITE, kWhere);
    // Thrown into the handler below, so that a failed write ends like a failed open: logged, with
    // an empty path returned.
    if (!file.Valid() || !file.Write(text.data(), text.size())) throw std::runtime_error("short write");
    file.Close();
    // Dear ImGui reads and saves the file itself.
    return FileSystem::GetAbsolutePath(kLayoutName, kWhere).string();
  } catch (const std::exception& error) {
    LOG_WARNING("The profiler layout file cannot be written: %s", error.what());
    return std::string();
  }
}

ProfilerWindow::Figures ProfilerWindow::ReadFigures() {
  Figures figures;
  const RenderStats& stats = RenderStats::GetInstance();
  figures.drawCalls = stats.GetLastDrawCalls();
  figures.triangles = stats.GetLastTriangles();
  figures.fps = stats.GetFPS();
  // Without this extension both video memory figures stay 0. The driver answers in KiB, hence the
  // division.
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    GLint freeKb = 0;
    GLint totalKb = 0;
    glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &freeKb);
    glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &totalKb);
    figures.freeVramMb = freeKb / 1024;
    figures.totalVramMb = totalKb / 1024;
  }
  const SystemMemoryStatus memory = GetSystemMemoryStatus();
  figures.freeRamMb = Megabytes(memory.freePhysical);
  figures.totalRamMb = Megabytes(memory.totalPhysical);
  figures.processRamMb = Megabytes(GetProcessMemoryUsage());
  figures.reservedRamMb = Megabytes(GetProfiler().GetMemoryInUse());
  // The cache figure is the memory limit, not an amount in use; the amount in use is the reserved
  // RAM above.
  figures.cacheSizeMb = Megabytes(GetProfiler().GetMemoryLimit());
  return figures;
}
