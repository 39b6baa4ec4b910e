/*
 * Turns the command line into one picture file, by either of two paths. Without a project,
 * RenderCommand starts an engine driver, times its frames on the calling thread and has
 * SaveScreenshot capture one more. With a project, one engine call does the work and RenderProject
 * reads the outcome from the text it returns. ParseOptions refuses options that belong to the
 * other path before either begins.
 */
#include "render.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "consolelog.h"
#include "displayhint.h"
#include "hostapi.h"
#include "open.h"
#include "projectfile.h"
#include "stopsignal.h"

namespace {

struct RenderOptions {
  std::string project;
  ViewOptions view;
  bool stats = false;
};

// The end pointer refuses empty text and leftovers ("2s"); isfinite refuses "inf", "nan" and an
// overflow such as 1e999. `value` is written even when the result is false.
bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value) && value >= 0;
}

// A whole number of pixels, 1 or more, that an int holds.
bool ParsePixels(const std::string& text, int& pixels) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would refuse a good number.
  // Where long is as narrow as int, errno alone tells an overflow from INT_MAX.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno != 0 || value < 1 || value > INT_MAX) return false;
  pixels = static_cast<int>(value);
  return true;
}

bool ParseOptions(ArgumentList& args, RenderOptions& options) {
  // The project is looked for only here, ahead of the options; a plain word further on ends at
  // RefuseNext. The --stats check below relies on the project being known already.
  args.Plain(options.project);
  while (!args.Done()) {
    if (args.Flag("--stats")) {
      if (options.project.empty()) args.Fail("--stats is for a project's picture");
      options.stats = true;
    } else if (!TakeViewOption(args, options.view)) {
      args.RefuseNext();
    }
  }
  if (options.view.out.empty()) args.Fail("--out FILE is missing");
  // The project picture is made once the view is complete, not after a
  // time.
  if (!options.project.empty() && args.Given("--seconds")) {
    args.Fail("--seconds is for the empty scene; a project's picture is made once its view has streamed");
  }
  // A project's picture is encoded as PNG only.
  const std::string name = PictureNameProblem(options.view.out, options.project.empty());
  if (!name.empty()) args.Fail(name);
  return args.Problem().empty();
}

// Frames back to back for `seconds` (at least one), or until Ctrl-C;
// returns the mean frame time in milliseconds.
double RunFrames(void* driver, double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  int frames = 0;
  do {
    CSharp_ExecutionDriver_Update(driver);
    ++frames;
  } while (!StopSignal::Requested() && std::chrono::duration<double>(Clock::now() - start).count() < seconds);
  // The loop runs before it tests, so even 0 seconds gives one frame and the divisor is never 0.
  // 60 frames in 1.5 s make 25 ms.
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

}  // namespace

bool TakeViewOption(ArgumentList& args, ViewOptions& options) {
  std::string first, second;
  if (args.Option("--out", "a file name", options.out)) return true;
  if (args.Flag("--verbose")) {
    options.verbose = true;
  } else if (args.Option("--seconds", "a number of seconds", first)) {
    if (!ParseNumber(first.c_str(), options.seconds)) args.Fail("--seconds takes a number of 0 or more, not " + first);
  } else if (args.Option("--size", "a width and a height", first, second)) {
    if (!ParsePixels(first, options.width) || !ParsePixels(second, options.height)) {
      args.Fail("--size takes a width and a height in whole pixels, 1 or more, not " + first + " " + second);
    }
  } else {
    return false;
  }
  // True after a refused value as well: the argument is used up, and false would make ParseOptions
  // refuse the one after it.
  return true;
}

std::string PictureNameProblem(const std::string& out, bool jpeg) {
  std::string extension = std::filesystem::path(out).extension().string();
  // tolower is defined only for unsigned char values and EOF, and a name's bytes may be negative
  // as plain char. "shot.PNG" compares as ".png".
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension.empty() || extension == ".png") return "";
  if (jpeg && (extension == ".jpg" || extension == ".jpeg")) return "";
  return jpeg ? "the picture is written as PNG or JPEG: name the file .png, .jpg or .jpeg, not " + out
              : "a project's picture is written as PNG: name the file .png, not " + out;
}

std::string SaveScreenshot(void* driver, const std::string& out, int width, int height) {
  void* capture = CSharp_new_ViewImageCapture(CSharp_ExecutionDriver_GetApp(driver), out.c_str(), width, height);
  // The capture must exist before this Update, whose frame it takes; its outcome is read only
  // afterwards.
  CSharp_ExecutionDriver_Update(driver);
  const bool saved = CSharp_ViewImageCapture_IsSaved(capture) != 0;
  char* failure = CSharp_ViewImageCapture_GetFailure(capture);
  const std::string cause = failure != nullptr && *failure != '\0' ? failure : "the view was not drawn";
  std::free(failure);
  CSharp_delete_ViewImageCapture(capture);
  return saved ? std::string() : "Could not write " + out + ": " + cause;
}

namespace {

// The last of the report's lines, each ended by a line break.
std::string LastLine(const std::string& report) {
  // With no other character find_last_not_of gives npos, and npos + 1 wraps to 0: an empty report
  // gives an empty line. The next line uses the same wrap to keep a lone line whole.
  const std::string lines = report.substr(0, report.find_last_not_of('\n') + 1);
  return lines.substr(lines.find_last_of('\n') + 1);
}

int RenderProject(const RenderOptions& options) {
  // The picture shows the project's stored meshes, which its metadata lists.
  if (!CheckProjectMetadata(options.project)) return 1;
  // The picture is made in one call, which streams the whole view first.
  StopSignal::ExitAtOnce();
  char* report = CSharp_RenderProjectToPng(options.project.c_str(), options.view.out.c_str(), options.view.width,
                                           options.view.height, options.stats ? 1u : 0u);
  const std::string text = report != nullptr ? report : "";
  std::free(report);
  // On failure the report is printed without this line and its line break: of "a\nfail\n", 7 - 5
  // characters leave "a\n". The min keeps an empty report from wrapping below 0.
  const std::string last = LastLine(text);
  // Accepts a saved line anywhere, while the exit code wants it last: a report that goes on after
  // it is printed whole and still returns 1.
  const bool saved = text.rfind("saved ", 0) == 0 || text.find("\nsaved ") != std::string::npos;
  if (saved) {
    std::printf("%s", text.c_str());
  } else {
    // Nothing was made: the last line is the cause.
    std::printf("%s", text.substr(0, text.size() - std::min(text.size(), last.size() + 1)).c_str());
    std::fprintf(stderr, "velquor: %s\n", WithDisplayHint(last).c_str());
  }
  // "saved" last: the picture holds everything its view needed.
  return last.rfind("saved ", 0) == 0 ? 0 : 1;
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
  ArgumentList args(argc, argv);
  if (!ParseOptions(args, options)) return args.Refuse(RenderUsage());
  SetConsoleLog(options.view.verbose, true);
  if (!options.project.empty()) return RenderProject(options);
  // Caught before the driver exists, so a Ctrl-C during start-up is kept and ends RunFrames after
  // its first frame.
  StopSignal::Catch();
  void* driver = CSharp_new_ExecutionDriver();
  if (CSharp_ExecutionDriver_Initialize__SWIG_2(driver) != 0) {
    if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor: the engine failed to start\n");
    QuietConsoleLog();
    CSharp_delete_ExecutionDriver(driver);
    return 1;
  }
  CSharp_ExecutionDriver_BringForeground(driver);
  const double frameTime = RunFrames(driver, options.view.seconds);
  // The driver is handed on here instead of deleted, and neither time nor picture follows. A
  // signal after this check is recorded but not looked at, so the picture is still finished.
  if (StopSignal::Requested()) return StopInterruptedEngine(driver);
  std::printf("velquor: mean frame time %.3f ms\n", frameTime);
  const std::string failure = SaveScreenshot(driver, options.view.out, options.view.width, options.view.height);
  CSharp_delete_ExecutionDriver(driver);
  if (!failure.empty()) {
    std::fprintf(stderr, "velquor: %s\n", failure.c_str());
    return 1;
  }
  std::printf("velquor: saved %s (%dx%d)\n", options.view.out.c_str(), options.view.width, options.view.height);
  return 0;
}
