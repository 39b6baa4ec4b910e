#pragma once
// AppLog: the process-wide in-memory text log, the default log sink. It has
// no size limit; it grows until Clear. Any thread may append; appends, reads,
// clears and drawing are serialised by one internal mutex.
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ImGuiTextFilter;

class AppLog {
 public:
  // Created on first use from any thread, destroyed at process exit.
  static AppLog& GetInstance();

  AppLog();
  ~AppLog();
  AppLog(const AppLog&) = delete;
  AppLog& operator=(const AppLog&) = delete;

  // Appends the formatted text and records the offset of every "\n" in it.
  void AddLog(const char* format, va_list args);
  // Back to the empty text with no line ends; releases the storage.
  void Clear();

  // Draws the "Logs" debug window inside the current Dear ImGui frame.
  // Render thread only.
  void Draw(const char* title);

  // Copies, for the crash report and tests.
  std::string GetText() const;
  std::vector<int> GetLineOffsets() const;
  bool GetScrollToBottom() const;

  // Crash reports only: hands the text to `sink` in place, without copying
  // or allocating. Takes the lock when it is free; when it is held (perhaps
  // by the thread that crashed) the text is read as it stands. The lock, once
  // taken, is kept: the process is about to end.
  void ReadTextForCrash(void (*sink)(const char* text, size_t size, void* context),
                        void* context) const;

 private:
  void DrawLines();

  mutable std::mutex m_mutex;
  // Guarded by m_mutex:
  std::string m_text;
  std::unique_ptr<ImGuiTextFilter> m_filter;
  std::vector<int> m_lineOffsets;
  bool m_scrollToBottom = false;
};
