/*
 * Routes log text to replaceable sinks held in global function pointers. The variadic entry points
 * only open an argument list and forward to their va_list twins, where the work is done. Sinks
 * that take a message get it through a helper that hands over a private copy of the list, while
 * console text is also formatted here for standard output.
 */
#include "nqframework/nqbase/nqlog.h"

#include <cstdio>

#include "nqframework/nqbase/applog.h"

LogSinkFunc LoggingFunc = AppendToLog;
LogSinkFunc PythonLoggingFunc = nullptr;
DumpLogSinkFunc DumpLog = nullptr;

namespace {

// Calls a sink with a format that has no conversions; the argument list it
// receives is valid but empty, and a well-behaved sink never reads it.
void CallWithoutArguments(LogSinkFunc sink, const char* text, ...) {
  va_list args;
  va_start(args, text);
  sink(text, args);
  va_end(args);
}

// Walking a va_list leaves it indeterminate for the caller, so the sink gets a copy and the same
// args can serve the next sink.
void CallSink(LogSinkFunc sink, const char* format, va_list args) {
  if (sink == nullptr) return;
  va_list copy;
  va_copy(copy, args);
  sink(format, copy);
  va_end(copy);
}

const char* PrefixOf(int level) {
  switch (level) {
    case 0: return "I: ";
    case 1: return "W: ";
    case 2: return "E: ";
    case 3: return "GL: ";
    default: return nullptr;
  }
}

void PrintToStdout(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::vprintf(format, copy);
  va_end(copy);
  // Console text may carry no line end, so a line-buffered stream would otherwise hold it back.
  std::fflush(stdout);
}

}  // namespace

void VLog(int level, const char* format, va_list args) {
  if (level == 4) {
    PrintFunc("P: ");
    PrintToStdout(format, args);
    CallSink(LoggingFunc, format, args);
    CallSink(PythonLoggingFunc, format, args);
  } else {
    const char* prefix = PrefixOf(level);
    // CallWithoutArguments calls its sink unchecked, so null is ruled out here.
    if (prefix != nullptr && LoggingFunc != nullptr) CallWithoutArguments(LoggingFunc, prefix);
    CallSink(LoggingFunc, format, args);
    PrintFunc("\n");
  }
}

void Log(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLog(level, format, args);
  va_end(args);
}

void PrintFunc(const char* format, va_list args) { CallSink(LoggingFunc, format, args); }

void PrintFunc(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Overload resolution prefers the va_list version to the ellipsis one, so this does not recurse.
  PrintFunc(format, args);
  va_end(args);
}

void PrintFuncConsole(const char* format, va_list args) {
  PrintToStdout(format, args);
  CallSink(LoggingFunc, format, args);
  CallSink(PythonLoggingFunc, format, args);
}

void PrintFuncConsole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintFuncConsole(format, args);
  va_end(args);
}

void AppendToLog(const char* format, va_list args) { AppLog::GetInstance().AddLog(format, args); }

void ClearAppLog() { AppLog::GetInstance().Clear(); }
