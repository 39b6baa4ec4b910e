/*
 * Keeps one handler for both signals in the whole process: Catch and ExitAtOnce each replace what
 * the other installed, and only Catch's handler sets the flag that Requested reads.
 */
#include "stopsignal.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr char kInterruptedLine[] = "velquor: interrupted\n";

// A type that a handler may write. Nothing clears it, so a second Catch still sees an earlier
// signal.
volatile std::sig_atomic_t g_stopRequested = 0;

void RecordStopSignal(int) { g_stopRequested = 1; }

// Only async-signal-safe calls: the signal may come in the middle of anything.
void ExitOnStopSignal(int) {
  // The - 1 leaves out the closing zero byte.
  const ssize_t written = ::write(STDERR_FILENO, kInterruptedLine, sizeof kInterruptedLine - 1);
  static_cast<void>(written);
  ::_exit(StopSignal::kExitCode);
}

void InstallStopHandler(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

}  // namespace

void StopSignal::Catch() { InstallStopHandler(RecordStopSignal); }

void StopSignal::ExitAtOnce() { InstallStopHandler(ExitOnStopSignal); }

bool StopSignal::Requested() { return g_stopRequested != 0; }

int StopSignal::Report() {
  std::fputs(kInterruptedLine, stderr);
  return kExitCode;
}
