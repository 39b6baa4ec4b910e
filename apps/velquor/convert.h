#pragma once
// velquor convert: converts an image file, a folder of images (or a
// numbered series, or the built-in sample volume) into a project and
// prints which files became which frames and planes, then the project's
// summary.
//
//   velquor convert <input file or folder> <output folder> [options]
//   velquor convert --sample [<output folder>] [options]
//
// The project is built beside its place and moved there only when it is
// finished (ProjectStaging): a project already there is replaced only with
// --force, and a failure or Ctrl-C leaves it as it was. SIGINT and SIGTERM
// cancel the conversion; the unfinished files are removed.
//
// Exit codes: 0 converted, 1 failed (one line on standard error naming the
// cause and the file), 2 usage, 130 cancelled.
// Takes the arguments after "convert".
int ConvertCommand(int argc, char** argv);
// The command's usage and options, lines ending in line ends.
const char* ConvertUsage();
