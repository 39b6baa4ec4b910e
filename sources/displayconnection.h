#pragma once
// What the engine does when the X display its windows live on goes away
// (the X server stops, the remote session carrying it ends).
//
// Xlib reports a lost display connection to its fatal I/O error handler,
// which must not return; its default calls exit(), and exit() on a running
// engine never ends: the process-wide task pool's destructor waits for the
// long tasks still at work (the speech recogniser's), so the process hung
// for good, deaf to SIGTERM. The handler installed here logs the loss and
// ends the process at once with kLostExitCode instead. Nothing is saved on
// the way out: every window call after the loss would fail, and the
// engine's closing draws.
//
// Process-wide (Xlib keeps one handler); any thread; installing again is
// harmless.
namespace DisplayConnection {

constexpr int kLostExitCode = 1;

void EndProcessWhenLost();

}  // namespace DisplayConnection
