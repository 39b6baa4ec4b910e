/*
 * Collects formatted text from several threads into one string, kept with the offsets of its line
 * ends, and draws it in a Dear ImGui window. New text either joins the end or waits per thread
 * while another thread's line is open there. The public functions that touch the text take the
 * mutex themselves, while Append and InsertFinishedLines rely on the caller holding it.
 */
#include "nqframework/nqbase/applog.h"

#include <imgui.h>

#include <cstdio>

AppLog& AppLog::GetInstance() {
  static AppLog log;
  return log;
}

AppLog::AppLog() : m_filter(std::make_unique<ImGuiTextFilter>()) {}

AppLog::~AppLog() = default;

void AppLog::AddLog(const char* format, va_list args) {
  // Formatting runs twice, first to measure and then to write, and each pass uses up its argument
  // list, so each gets its own copy.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // Empty text and formatting errors stop here, which also guarantees that text.back() below has a
  // character to look at.
  if (length <= 0) return;
  // The extra character is room for the terminator vsnprintf writes; the resize below drops it
  // again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(text.data(), text.size(), format, copy);
  va_end(copy);
  text.resize(static_cast<size_t>(length));

  std::lock_guard<std::mutex> lock(m_mutex);
  const std::thread::id self = std::this_thread::get_id();
  const auto waiting = m_waiting.find(self);
  // Another thread's line is open at the end, so this text is collected under this thread's id and
  // only its complete lines go in.
  if (m_openLine && *m_openLine != self) {
    std::string& mine = m_waiting[self];
    mine += text;
    InsertFinishedLines(mine);
    if (mine.empty()) m_waiting.erase(self);
  } else {
    // The end is free or already this thread's, so a fragment held back earlier goes in front of
    // the new text to keep its line whole.
    if (waiting != m_waiting.end()) {
      text.insert(0, waiting->second);
      m_waiting.erase(waiting);
    }
    Append(text);
    if (text.back() == '\n') {
      m_openLine.reset();
    } else {
      m_openLine = self;
    }
  }
  m_scrollToBottom = true;
}

void AppLog::Append(const std::string& text) {
  const size_t start = m_text.size();
  m_text += text;
  for (size_t i = start; i < m_text.size(); ++i) {
    if (m_text[i] == '\n') m_lineOffsets.push_back(static_cast<int>(i));
  }
}

// The unfinished line holds no line end, so it starts after the last one
// and the offsets of the lines put before it stay in order.
void AppLog::InsertFinishedLines(std::string& waiting) {
  const size_t finished = waiting.rfind('\n');
  if (finished == std::string::npos) return;
  // With text "a\nbc", offsets {1} and waiting "x\ny", this gives 2: the text becomes "a\nx\nbc",
  // offset 3 is added and "y" keeps waiting.
  const size_t at = m_lineOffsets.empty() ? 0 : static_cast<size_t>(m_lineOffsets.back()) + 1;
  m_text.insert(at, waiting, 0, finished + 1);
  for (size_t i = 0; i <= finished; ++i) {
    if (waiting[i] == '\n') m_lineOffsets.push_back(static_cast<int>(at + i));
  }
  waiting.erase(0, finished + 1);
}

void AppLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Swapping with an empty temporary frees the storage, which clear() need not do.
  std::string().swap(m_text);
  std::vector<int>().swap(m_lineOffsets);
  m_openLine.reset();
  m_waiting.clear();
}

std::string AppLog::GetText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

std::vector<int> AppLog::GetLineOffsets() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lineOffsets;
}

void AppLog::ReadTextForCrash(void (*sink)(const char* text, size_t size, void* context),
                              void* context) const {
  m_mutex.try_lock();
  sink(m_text.data(), m_text.size(), context);
}

bool AppLog::GetScrollToBottom() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_scrollToBottom;
}

void AppLog::Draw(const char* title) {
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
  ImGui::Begin(title);
  // Clear locks the mutex, which is not recursive, so it has to run before DrawLines takes the
  // lock.
  if (ImGui::Button("Clear")) Clear();
  ImGui::SameLine();
  const bool copy = ImGui::Button("Copy");
  ImGui::SameLine();
  m_filter->Draw("Filter", -100.0f);
  ImGui::Separator();
  ImGui::BeginChild("scrolling", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  // Logging captures what is drawn from here on, so with an active filter only the matching lines
  // are copied.
  if (copy) ImGui::LogToClipboard();
  DrawLines();
  ImGui::EndChild();
  ImGui::End();
}

// Draws the text, line by line through the filter when it has terms.
void AppLog::DrawLines() {
  std::lock_guard<std::mutex> lock(m_mutex);
  const char* begin = m_text.c_str();
  const char* end = begin + m_text.size();
  if (!m_filter->IsActive()) {
    ImGui::TextUnformatted(begin, end);
  } else {
    // There is one more line than there are offsets, the last running to the end of the text. For
    // "ab\ncd\n" with offsets {2, 5} the lines are [0, 2) and [3, 5), and the last check below
    // stops before an empty third one.
    for (size_t line = 0; line <= m_lineOffsets.size(); ++line) {
      const char* lineStart = line == 0 ? begin : begin + m_lineOffsets[line - 1] + 1;
      const char* lineEnd = line < m_lineOffsets.size() ? begin + m_lineOffsets[line] : end;
      if (lineStart > end) break;
      if (m_filter->PassFilter(lineStart, lineEnd)) ImGui::TextUnformatted(lineStart, lineEnd);
      if (lineEnd >= end || lineEnd + 1 == end) break;
    }
  }
  // Scrolls once per batch of new text; clearing the flag lets the user scroll back up while
  // nothing is added.
  if (m_scrollToBottom) ImGui::SetScrollHereY(1.0f);
  m_scrollToBottom = false;
}
