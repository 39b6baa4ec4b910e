#pragma once
// The script console: for the time an external script runs, the engine's
// visible windows (ProcessWindows) are hidden so that the user watches the
// terminal, where the script and the engine's level-4 log lines print.
// No console is made: the script inherits the engine's standard input,
// output and error, a terminal when the engine was started from one.
//
// OpenScriptConsole remembers which windows it hid; CloseScriptConsole
// shows exactly those again, so a window hidden before the opening stays
// hidden. One run at a time: the list is process-wide and unlocked.
//
// Thread: the main (render) thread, which GLFW requires for showing and
// hiding windows; the run blocks it until the console closes.

void OpenScriptConsole();
void CloseScriptConsole();
