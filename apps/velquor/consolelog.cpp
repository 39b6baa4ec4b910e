#include "consolelog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hostapi.h"

namespace {

// Whether the parts of the line this thread is logging are shown.
thread_local bool t_showing = false;
std::atomic<bool> g_errors{false};
std::atomic<bool> g_showedError{false};
std::atomic<bool> g_verbose{false};

void PrintEverything(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

// A line reaches the sink as its level prefix, its message and its end.
void PrintWarnings(const char* format, va_list args) {
  if (std::strcmp(format, "W: ") == 0) {
    t_showing = true;
  } else if (std::strcmp(format, "E: ") == 0) {
    t_showing = g_errors.load();
    if (t_showing) g_showedError = true;
  } else if (std::strcmp(format, "I: ") == 0 ||
             std::strcmp(format, "GL: ") == 0 || std::strncmp(format, "File:", 5) == 0) {
    t_showing = false;
  }
  if (!t_showing) return;
  std::vfprintf(stderr, format, args);
  if (std::strcmp(format, "\n") == 0) t_showing = false;
}

}  // namespace

void SetConsoleLog(bool verbose, bool errors) {
  g_errors = errors;
  g_verbose = verbose;
  CSharp_LoggingFunc_set(reinterpret_cast<void*>(verbose ? &PrintEverything : &PrintWarnings));
}

bool ConsoleLogShowedError() { return g_showedError.load(); }

void QuietConsoleLog() {
  if (!g_verbose.load()) CSharp_LoggingFunc_set(nullptr);
}
