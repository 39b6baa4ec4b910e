#pragma once
// The engine's log on the console (standard error). By default only
// warnings and, where asked for, errors: one line each, without the source
// position that follows them. A command that reports its failures in a
// line of its own (convert, whose line carries the engine's reason) leaves
// the errors out so that nothing is said twice; an error line that repeats
// one already shown, or only passes it on ("Could not open X: <the reader's
// refusal>"), is left out too. Verbose: every line the engine logs, a warning or error
// with its source position at its end ("W: ... (path:line)").
//
// The engine logs from several threads, each line in parts from one
// thread; every line reaches the console whole, in one write, never mixed
// with another thread's.
void SetConsoleLog(bool verbose, bool errors);
// Whether an error line has been shown, so that a command's own failure
// line would repeat it.
bool ConsoleLogShowedError();
// Unless verbose, shows nothing more: for the teardown after a failure
// has been reported, whose own warnings would only add noise.
void QuietConsoleLog();
