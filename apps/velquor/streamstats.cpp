/*
 * Runs a project's streaming in one engine call and prints the text that comes back.
 * StreamStatsCommand parses the arguments, checks the project file, sets the signals to end the
 * process and only then makes the call. The text alone tells success from failure: one without
 * "frames " goes to standard error with exit code 1.
 */
#include "streamstats.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "argumentlist.h"
#include "displayhint.h"
#include "projectfile.h"
#include "stopsignal.h"

extern "C" {
// Declared by hand with C linkage, so the linker will not notice a parameter that differs from the
// engine's definition. The text returned is the caller's to free.
char* CSharp_DescribeStreaming(const char* projectPath, const char* cameraPath, int frames);
}

namespace {

// Spelled out again as 120 in the usage, as kMaxFrames is in the --frames refusal; they change
// together.
constexpr int kDefaultFrames = 120;
constexpr long kMaxFrames = 100000;

// The project, the camera path and the frame count from the arguments;
// false with the problem in `args`.
bool ParseStreamOptions(ArgumentList& args, std::string& project, std::string& path, int& frames) {
  args.Project("stream", project);
  std::string value;
  while (!args.Done()) {
    if (args.Option("--path", "a file of head positions", path)) continue;
    if (!args.Option("--frames", "a number of frames", value)) {
      args.RefuseNext();
      continue;
    }
    char* end = nullptr;
    const long count = std::strtol(value.c_str(), &end, 10);
    // An overflow needs no errno: strtol then gives LONG_MAX or LONG_MIN, both outside 1 to
    // kMaxFrames.
    if (end == value.c_str() || *end != '\0' || count < 1 || count > kMaxFrames) {
      args.Fail("--frames takes a whole number of 1 to 100000, not " + value);
    }
    frames = static_cast<int>(count);
  }
  if (args.Given("--path") && args.Given("--frames")) {
    args.Fail("--frames is for the orbit; with --path the head takes one frame a position");
  }
  return args.Problem().empty();
}

}  // namespace

const char* StreamStatsUsage() {
  return "usage: velquor stream <project.vqg> [--path FILE] [--frames N]\n"
         "  Streams the project off screen, the head at the positions in FILE, one\n"
         "  frame each (\"x y z\" a line, in the project's box scaled to a largest\n"
         "  extent of 1), or orbiting the box and closing in over N frames (default\n"
         "  120), then at the last position until no block is missing, and prints\n"
         "  the streaming's statistics per frame and in sum.\n";
}

int StreamStatsCommand(int argc, char** argv) {
  std::string project;
  std::string path;
  int frames = kDefaultFrames;
  ArgumentList args(argc, argv);
  if (!ParseStreamOptions(args, project, path, frames)) return args.Refuse(StreamStatsUsage());
  if (!CheckProjectFile(project)) return 1;
  // The frames run in one call, which prints nothing before its end.
  StopSignal::ExitAtOnce();
  char* report = CSharp_DescribeStreaming(project.c_str(), path.c_str(), frames);
  const std::string text = report != nullptr ? report : "";
  std::free(report);
  // A report without frames is the one line saying why there are none.
  if (text.find("frames ") == std::string::npos) {
    // rfind from position 0 is a starts-with test. This failure lies in the camera file, so the
    // message names that file instead of the project.
    const bool pathRefused = text.rfind("Could not read the camera path", 0) == 0;
    const std::string cause = text.substr(0, text.find_last_not_of('\n') + 1);
    std::fprintf(stderr, "velquor: %s: %s\n", (pathRefused ? path : project).c_str(), WithDisplayHint(cause).c_str());
    return 1;
  }
  std::printf("%s", text.c_str());
  return 0;
}
