#include "consolelog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "hostapi.h"

namespace {

// The engine hands a line over in parts (its level's prefix, the message,
// the line end) and warning and error sites follow it with their source
// position, "File:<path>\nline:<number>\n". The parts of a line come from
// one thread, and other threads log meanwhile: each thread gathers its own
// line, and whole lines go to standard error, one write each.
class ConsoleWriter {
 public:
  void Configure(bool verbose, bool errors) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_verbose = verbose;
    m_errors = errors;
  }
  bool ShowedError() const { return m_showedError.load(); }
  bool IsVerbose() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_verbose;
  }
  // One part of a line from the calling thread.
  void Take(const char* format, va_list args);
  // Ends the line that waits for its source position.
  void Finish();

 private:
  struct ThreadLine {
    std::string text;
    bool shown = false;
  };

  static std::string Format(const char* format, va_list args);
  // "path:number" of a source position part.
  static std::string Position(const std::string& location);
  // Whether a line starting with `part` is shown.
  bool Shows(std::string_view part) const;
  void Write(std::string_view text) const;
  // With the lock held: the open line of another thread gets its end, and
  // this thread's own unless `ownPosition` (its source position follows).
  void EndOpenLine(bool ownPosition);
  void WriteFinishedLines(ThreadLine& line);
  // Not verbose: whether an error line repeats an error already shown, or
  // only passes it on ("<what failed>: <that error>") as each caller up the
  // chain logs the reason it was given; remembers the others.
  bool RepeatsAnError(std::string_view finished);

  std::mutex m_mutex;
  // Each thread's unfinished line, while it has one. Not thread_local: the
  // engine still logs from static destructors, after a thread's own
  // storage is gone.
  std::unordered_map<std::thread::id, ThreadLine> m_lines;
  bool m_verbose = false;
  bool m_errors = true;
  // The messages of the error lines shown, without their prefix, line end
  // and full stop.
  std::unordered_set<std::string> m_shownErrors;
  std::atomic<bool> m_showedError{false};
  // Verbose: the thread whose warning or error is on the console without
  // its line end, for the source position that may follow.
  std::optional<std::thread::id> m_openLine;
};

std::string ConsoleWriter::Format(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string ConsoleWriter::Position(const std::string& location) {
  const size_t pathEnd = location.find('\n');
  const std::string path = location.substr(5, pathEnd == std::string::npos ? std::string::npos : pathEnd - 5);
  const size_t number = location.find("line:");
  std::string line = number == std::string::npos ? "" : location.substr(number + 5);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return path + ":" + line;
}

bool ConsoleWriter::Shows(std::string_view part) const {
  return m_verbose || part == "W: " || (part == "E: " && m_errors);
}

void ConsoleWriter::Write(std::string_view text) const {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void ConsoleWriter::EndOpenLine(bool ownPosition) {
  if (!m_openLine) return;
  if (ownPosition && *m_openLine == std::this_thread::get_id()) return;
  Write("\n");
  m_openLine.reset();
}

void ConsoleWriter::WriteFinishedLines(ThreadLine& line) {
  for (size_t end = line.text.find('\n'); end != std::string::npos; end = line.text.find('\n')) {
    const std::string_view finished(line.text.data(), end + 1);
    const bool positioned = finished.starts_with("W: ") || finished.starts_with("E: ");
    if (line.shown && m_verbose && positioned && end + 1 == line.text.size()) {
      Write(finished.substr(0, end));
      m_openLine = std::this_thread::get_id();
    } else if (line.shown && finished != "\n" && !RepeatsAnError(finished)) {
      // A message that ends in a line end of its own leaves an empty line.
      Write(finished);
    }
    line.text.erase(0, end + 1);
    // Text after a line end belongs to no level until the next prefix.
    line.shown = m_verbose;
  }
}

bool ConsoleWriter::RepeatsAnError(std::string_view finished) {
  if (m_verbose || !finished.starts_with("E: ")) return false;
  std::string_view message = finished.substr(3);
  while (!message.empty() && (message.back() == '\n' || message.back() == '.')) message.remove_suffix(1);
  // The message itself, or what follows any ": " in it: looked up, so
  // that a run of many errors does not compare each with all before it.
  const std::string whole(message);
  if (m_shownErrors.count(whole) != 0) return true;
  for (size_t colon = message.find(": "); colon != std::string_view::npos; colon = message.find(": ", colon + 1)) {
    const std::string passedOn(message.substr(colon + 2));
    if (!passedOn.empty() && m_shownErrors.count(passedOn) != 0) return true;
  }
  m_shownErrors.insert(whole);
  return false;
}

void ConsoleWriter::Take(const char* format, va_list args) {
  const bool isPosition = std::strncmp(format, "File:", 5) == 0;
  const std::string text = Format(format, args);
  std::lock_guard<std::mutex> lock(m_mutex);
  EndOpenLine(isPosition);
  if (isPosition) {
    if (m_openLine) {
      Write(" (" + Position(text) + ")\n");
      m_openLine.reset();
    } else if (m_verbose) {
      Write("  at " + Position(text) + "\n");
    }
    return;
  }
  ThreadLine& line = m_lines[std::this_thread::get_id()];
  if (line.text.empty()) {
    line.shown = Shows(text);
    if (line.shown && text == "E: ") m_showedError = true;
  }
  line.text += text;
  WriteFinishedLines(line);
  if (line.text.empty()) m_lines.erase(std::this_thread::get_id());
}

void ConsoleWriter::Finish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EndOpenLine(false);
}

ConsoleWriter& Writer() {
  static ConsoleWriter* writer = new ConsoleWriter();  // outlives the engine's last line
  return *writer;
}

void WriteToConsole(const char* format, va_list args) { Writer().Take(format, args); }

void FinishConsole() { Writer().Finish(); }

}  // namespace

void SetConsoleLog(bool verbose, bool errors) {
  // A line left waiting for its source position gets its end at exit.
  static std::once_flag finishing;
  std::call_once(finishing, [] { std::atexit(FinishConsole); });
  Writer().Configure(verbose, errors);
  CSharp_LoggingFunc_set(reinterpret_cast<void*>(&WriteToConsole));
}

bool ConsoleLogShowedError() { return Writer().ShowedError(); }

void QuietConsoleLog() {
  if (Writer().IsVerbose()) return;
  FinishConsole();
  CSharp_LoggingFunc_set(nullptr);
}
