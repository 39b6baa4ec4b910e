#pragma once
// velquor render: runs the engine on this thread (the driver's Manual
// mode) for a number of seconds, prints the mean frame time, then renders
// the scene off screen and saves it as a PNG file (JPEG when the file
// ends in .jpg or .jpeg). Given a project, it
// renders that project's volume instead: streamed until the view is
// complete, one frame off screen, with --stats the mean time of further
// frames.
//
//   velquor render --out FILE [--seconds N] [--size W H] [--verbose]
//   velquor render <project.vqg> --out FILE [--size W H] [--stats]
#include <string>

#include "argumentlist.h"

int RenderCommand(int argc, char** argv);
// The command's usage, lines ending in line ends.
const char* RenderUsage();

// The options of commands that show or save the engine's view.
struct ViewOptions {
  double seconds = 0.0;
  std::string out;
  int width = 1280;
  int height = 720;
  bool verbose = false;
};
// Takes the next argument (and its values) when it is one of --out FILE,
// --seconds N, --size W H or --verbose: false when it is none of them. A
// value refused is the problem of `args`.
bool TakeViewOption(ArgumentList& args, ViewOptions& options);

// Why `out` names no picture a command writes: a picture is encoded as PNG
// or, when `jpeg`, as JPEG too, and another extension (.tif, .bmp, any
// case) would belie the file's bytes to every program that goes by the
// name. "" for one of those extensions or none (a PNG then).
std::string PictureNameProblem(const std::string& out, bool jpeg);

// Saves the running engine's next frame (driver in Manual mode), rendered
// off screen through the capture manager, as an RGB PNG or JPEG file by
// the name's extension; "" when saved, else the line that says why not
// ("Could not write FILE: " and the cause).
std::string SaveScreenshot(void* driver, const std::string& out, int width, int height);
