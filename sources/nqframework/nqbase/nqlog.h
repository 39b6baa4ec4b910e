#pragma once
// The engine log front end. Every thread may log; nothing here takes a lock.
// The sinks receive the caller's format and argument list unformatted and do
// the formatting themselves; a null sink is skipped. One log line reaches
// LoggingFunc as two or three calls: the prefix, the message, the line end.
//
// Levels: 0 information "I: ", 1 warning "W: ", 2 error "E: ", 3 graphics
// driver "GL: ", 4 script console output "P: " (no line end; also printed to
// standard output and passed to PythonLoggingFunc). Any other level writes
// the message and a line end without a prefix.
#include <cstdarg>

// Exported to the hosts as an empty record; the level itself is a plain int.
struct LogType {};

typedef void (*LogSinkFunc)(const char* format, va_list args);
typedef void (*DumpLogSinkFunc)();

// Host-settable sinks. LoggingFunc starts as AppendToLog (the in-memory log);
// the other two start null.
extern LogSinkFunc LoggingFunc;
extern LogSinkFunc PythonLoggingFunc;
extern DumpLogSinkFunc DumpLog;

void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VLog(int level, const char* format, va_list args);

// Hand format and arguments to LoggingFunc, adding nothing.
void PrintFunc(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintFunc(const char* format, va_list args);

// Print to standard output, then hand the same format and arguments to
// LoggingFunc and PythonLoggingFunc. No prefix, no line end.
void PrintFuncConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintFuncConsole(const char* format, va_list args);

// The default LoggingFunc: appends to the process-wide AppLog.
void AppendToLog(const char* format, va_list args);
// Empties the process-wide AppLog.
void ClearAppLog();

// Warning and error sites follow their line with the source location.
#define LOG_WARNING(...)                                       \
  do {                                                         \
    Log(1, __VA_ARGS__);                                       \
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);       \
  } while (0)
#define LOG_ERROR(...)                                         \
  do {                                                         \
    Log(2, __VA_ARGS__);                                       \
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);       \
  } while (0)
