#pragma once
// StopSignal: Ctrl-C (SIGINT) and SIGTERM while a command runs. Caught,
// they are recorded for the command's loops to see, and the command stops
// and exits with kExitCode. A command that waits in one engine call that
// cannot stop midway has them end the process at once instead. Either way
// they are the command's from then on: the engine's embedded Python takes
// SIGINT for itself only when nobody has it, and would then swallow every
// Ctrl-C. Main thread.
class StopSignal {
 public:
  // The exit code of a command stopped by one of the signals.
  static constexpr int kExitCode = 130;

  // From now on the signals are recorded (Requested).
  static void Catch();
  // From now on the signals end the process at once, saying "velquor:
  // interrupted" on standard error, with kExitCode.
  static void ExitAtOnce();
  // Whether one of the signals came since Catch.
  static bool Requested();
  // Says "velquor: interrupted" on standard error; kExitCode.
  static int Report();
};
