#pragma once
// velquor open: opens a project the way the front end does, through the
// engine's project library and a card (OpenProjectByPath), optionally with
// a second project attached beside it.
//
//   velquor open <project.vqg> [--attach <other.vqg>] [--seconds N] [--verbose]
//                     shows it in the window for N seconds (default 10)
//   velquor open <project.vqg> [--attach <other.vqg>] --out FILE [--size W H] [--verbose]
//                     runs the engine on this thread until the view has
//                     settled (vqApplication::IsViewSettled, five frames in a
//                     row: opened, streamed, the room dimmed), then saves it
//                     as a PNG file; a view the GL could not draw whole
//                     (the volume's render targets could not be made) is
//                     not saved, and the command says why (exit 1)
int OpenCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* OpenUsage();
// Frames until the view has stayed settled for five frames in a row (false
// when it has not within two minutes, no project opened, or Ctrl-C came:
// StopSignal::Requested).
bool RunUntilSettled(void* driver, int& frames);
// Frames until the project has opened (the restore has run and made it the
// current one), without waiting for its view to stream or the room to dim:
// for commands that work on the project and show nothing. False when it
// has not within two minutes, the restore left no project, or Ctrl-C came.
bool RunUntilOpened(void* driver, int& frames);
// Ends the engine (its log quiet) after Ctrl-C and says so; the exit code,
// StopSignal::kExitCode.
int StopInterruptedEngine(void* driver);
