#pragma once
// AppLog: the process-wide in-memory text log, the default log sink. It has
// no size limit; it grows until Clear. Any thread may append; appends, reads,
// clears and drawing are serialised by one internal mutex.
//
// The engine logs a line in parts; lines from several threads stay whole.
// A thread's text goes at the end at once unless another thread's line is
// unfinished there: then it waits until its own line is complete and goes
// in before the unfinished one.
#include <cstdarg>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

  // Adds the formatted text (see above for text of several threads) and
  // records the offset of every "\n" in it.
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
  // With the lock held: `text` at the end of the text.
  void Append(const std::string& text);
  // With the lock held: the complete lines of `waiting` before the
  // unfinished line at the end, leaving the rest in `waiting`.
  void InsertFinishedLines(std::string& waiting);

  mutable std::mutex m_mutex;
  // Guarded by m_mutex:
  std::string m_text;
  std::unique_ptr<ImGuiTextFilter> m_filter;
  std::vector<int> m_lineOffsets;
  bool m_scrollToBottom = false;
  // The thread whose line is unfinished at the end of the text, if any.
  std::optional<std::thread::id> m_openLine;
  // The text other threads added meanwhile, not yet a whole line.
  std::map<std::thread::id, std::string> m_waiting;
};
