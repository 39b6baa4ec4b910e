#pragma once
// CrashDump: the crash reporter. While a CrashDump (or a copy of it) lives,
// a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or
// std::terminate writes two files into the crash folder, both named
//   <folder>/<yyyy>-<mm>-<dd>-(<hh>-<mm>)-<build>-<describe>
// with ".dmp" (a text report: the signal, the fault address or, for a
// signal a process sent, that process, a backtrace and the memory maps)
// and ".txt" (the in-memory log, scrambled with the crash-log key), tells
// the user where they lie on standard error, and ends the process with
// _exit(255). Two crashes in the same minute of the same build overwrite
// each other.
//
// The handlers run on the crashing thread on an alternate stack. They use
// only state prepared beforehand (the folder, the build strings and the
// keystream seed are copied into fixed buffers by the setters) and system
// calls; they do not close projects or free the application, which is not
// safe inside a signal handler.
//
// The setters and the handlers share process-wide state without a lock:
// set the folder, build and key at start-up, before anything can crash.
#include <memory>
#include <string>

class CrashDump {
 public:
  // Installs the handlers (the first live CrashDump does; copies share).
  CrashDump();
  // The last copy removes the handlers and restores the previous ones.
  ~CrashDump();
  CrashDump(const CrashDump&) = default;
  CrashDump& operator=(const CrashDump&) = default;

  static void SetBuildNumber(const std::string& buildNumber, const std::string& describe);
  static void SetPathForSavingCrashDumps(const std::string& path);
  // The key the log is scrambled with (the settings' crash-log key).
  static void SetLogKey(const std::string& key);

  // The stem of a report made now, without extension.
  static std::string MakeDumpStem();
  // Writes the scrambled log for the current time (usable outside a crash).
  // Returns whether the file was written.
  static bool DumpLog();

 private:
  struct HandlerGuard;
  std::shared_ptr<HandlerGuard> m_guard;
};
