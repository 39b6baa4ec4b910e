#include "render.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "consolelog.h"
#include "hostapi.h"

namespace {

struct RenderOptions {
  std::string project;
  ViewOptions view;
  bool stats = false;
};

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return *end == '\0' && value >= 0;
}

bool ParseOptions(int argc, char** argv, RenderOptions& options) {
  int first = 0;
  if (argc > 0 && argv[0][0] != '-') options.project = argv[first++];
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stats") == 0 && !options.project.empty()) {
      options.stats = true;
      continue;
    }
    const int used = ParseViewOption(argc, argv, i, options.view);
    if (used <= 0) return false;
    i += used - 1;
  }
  // The project picture is made once the view is complete, not after a
  // time.
  return !options.view.out.empty() && (options.project.empty() || options.view.seconds == 0.0);
}

// Frames back to back for `seconds` (at least one); returns the mean
// frame time in milliseconds.
double RunFrames(void* driver, double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  int frames = 0;
  do {
    CSharp_ExecutionDriver_Update(driver);
    ++frames;
  } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

}  // namespace

int ParseViewOption(int argc, char** argv, int i, ViewOptions& options) {
  double value = 0;
  if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
    options.out = argv[i + 1];
    return 2;
  }
  if (std::strcmp(argv[i], "--verbose") == 0) {
    options.verbose = true;
    return 1;
  }
  if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], value)) {
    options.seconds = value;
    return 2;
  }
  if (std::strcmp(argv[i], "--size") != 0 || i + 2 >= argc) return 0;
  double width = 0, height = 0;
  if (!ParseNumber(argv[i + 1], width) || !ParseNumber(argv[i + 2], height) || width < 1 || height < 1) return -1;
  options.width = static_cast<int>(width);
  options.height = static_cast<int>(height);
  return 3;
}

bool SaveScreenshot(void* driver, const std::string& out, int width, int height) {
  void* capture = CSharp_new_ViewImageCapture(CSharp_ExecutionDriver_GetApp(driver), out.c_str(), width, height);
  CSharp_ExecutionDriver_Update(driver);
  const bool saved = CSharp_ViewImageCapture_IsSaved(capture) != 0;
  CSharp_delete_ViewImageCapture(capture);
  return saved;
}

namespace {

// The last of the report's lines, each ended by a line break.
std::string LastLine(const std::string& report) {
  const std::string lines = report.substr(0, report.find_last_not_of('\n') + 1);
  return lines.substr(lines.find_last_of('\n') + 1);
}

int RenderProject(const RenderOptions& options) {
  char* report = CSharp_RenderProjectToPng(options.project.c_str(), options.view.out.c_str(), options.view.width,
                                           options.view.height, options.stats ? 1u : 0u);
  const std::string text = report != nullptr ? report : "";
  std::free(report);
  std::printf("%s", text.c_str());
  // "saved" last: the picture holds everything its view needed.
  return LastLine(text).rfind("saved ", 0) == 0 ? 0 : 1;
}

}  // namespace

const char* RenderUsage() {
  return "usage: velquor render --out FILE [--seconds N] [--size W H] [--verbose]\n"
         "       velquor render <project.vqg> --out FILE [--size W H] [--stats] [--verbose]\n"
         "  Saves the engine's empty scene after N seconds of frames, or a project's\n"
         "  volume once it has streamed, as a PNG file (--stats: the frame time); the\n"
         "  empty scene as JPEG when FILE ends in .jpg or .jpeg.\n";
}

int RenderCommand(int argc, char** argv) {
  RenderOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(RenderUsage(), stderr);
    return 2;
  }
  SetConsoleLog(options.view.verbose, true);
  if (!options.project.empty()) return RenderProject(options);
  void* driver = CSharp_new_ExecutionDriver();
  if (CSharp_ExecutionDriver_Initialize__SWIG_2(driver) != 0) {
    if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor: the engine failed to start\n");
    QuietConsoleLog();
    CSharp_delete_ExecutionDriver(driver);
    return 1;
  }
  CSharp_ExecutionDriver_BringForeground(driver);
  std::printf("velquor: mean frame time %.3f ms\n", RunFrames(driver, options.view.seconds));
  const bool saved = SaveScreenshot(driver, options.view.out, options.view.width, options.view.height);
  CSharp_delete_ExecutionDriver(driver);
  if (!saved) {
    std::fprintf(stderr, "velquor: could not save %s\n", options.view.out.c_str());
    return 1;
  }
  std::printf("velquor: saved %s (%dx%d)\n", options.view.out.c_str(), options.view.width, options.view.height);
  return 0;
}
