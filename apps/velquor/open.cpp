#include "open.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "argumentlist.h"
#include "consolelog.h"
#include "hostapi.h"
#include "projectfile.h"
#include "render.h"
#include "stopsignal.h"

namespace {

// The restore runs in a frame after the call; the room's dimming for the
// opened project takes three seconds, and streaming what the view needs as
// long as the project's size and the disk make it.
constexpr double kMaxSettleSeconds = 120.0;
// Frames in a row the view must stay settled: a block refines into its
// children only once it is shown itself, so one frame with nothing missing
// may come before the finer blocks are even asked for.
constexpr int kSettledFrames = 5;
constexpr double kWindowSeconds = 10.0;

struct OpenOptions {
  std::string project;
  std::string attached;
  ViewOptions view;
};

bool ParseOptions(ArgumentList& args, OpenOptions& options) {
  args.Project("open", options.project);
  options.view.seconds = kWindowSeconds;
  while (!args.Done()) {
    if (!args.Option("--attach", "a project file", options.attached) && !TakeViewOption(args, options.view)) {
      args.RefuseNext();
    }
  }
  if (!options.view.out.empty() && args.Given("--seconds")) {
    args.Fail("--seconds is for the window; with --out the view is saved once it has settled");
  }
  if (options.view.out.empty() && args.Given("--size")) args.Fail("--size is for the picture --out saves");
  const std::string name = PictureNameProblem(options.view.out, true);
  if (!name.empty()) args.Fail(name);
  return args.Problem().empty();
}

bool Open(void* driver, const OpenOptions& options) {
  void* app = CSharp_ExecutionDriver_GetApp(driver);
  return CSharp_vqApplication_OpenProjectByPath__SWIG_1(app, options.project.c_str(), options.attached.c_str()) != 0;
}

bool ViewSettled(void* driver) {
  return CSharp_vqApplication_IsViewSettled(CSharp_ExecutionDriver_GetApp(driver)) != 0;
}

// False once the restore has run and left no project to wait for.
bool HasProjectsToWaitFor(void* driver) {
  return CSharp_vqApplication_IsShowingOrOpeningProjects(CSharp_ExecutionDriver_GetApp(driver)) != 0;
}

int Fail(void* driver, const char* message) {
  if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor: %s\n", message);
  QuietConsoleLog();
  CSharp_delete_ExecutionDriver(driver);
  return 1;
}

// Frames back to back on this thread for `seconds`, or until Ctrl-C.
void RunFor(void* driver, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (!StopSignal::Requested() &&
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    CSharp_ExecutionDriver_Update(driver);
  }
}

}  // namespace

int StopInterruptedEngine(void* driver) {
  QuietConsoleLog();
  CSharp_delete_ExecutionDriver(driver);
  return StopSignal::Report();
}

bool RunUntilSettled(void* driver, int& frames) {
  const auto start = std::chrono::steady_clock::now();
  int settled = 0;
  for (frames = 0; settled < kSettledFrames; ++frames) {
    if (StopSignal::Requested() ||
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kMaxSettleSeconds) {
      return false;
    }
    CSharp_ExecutionDriver_Update(driver);
    if (!HasProjectsToWaitFor(driver)) return false;
    settled = ViewSettled(driver) ? settled + 1 : 0;
  }
  return true;
}

bool RunUntilOpened(void* driver, int& frames) {
  const auto start = std::chrono::steady_clock::now();
  void* core = CSharp_vqApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
  for (frames = 0; core == nullptr || CSharp_Core_GetCurrentProject(core) == nullptr; ++frames) {
    if (StopSignal::Requested() ||
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kMaxSettleSeconds) {
      return false;
    }
    CSharp_ExecutionDriver_Update(driver);
    if (!HasProjectsToWaitFor(driver)) return false;
    core = CSharp_vqApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
  }
  return true;
}

const char* OpenUsage() {
  return "usage: velquor open <project.vqg> [--attach <other.vqg>] [--seconds N] [--verbose]\n"
         "       velquor open <project.vqg> [--attach <other.vqg>] --out FILE [--size W H] [--verbose]\n"
         "  Opens the project as the front end does (its library entry and a card),\n"
         "  the other one beside it, and shows them in the window for N seconds\n"
         "  (default 10). With --out it saves the view as a PNG file once the view\n"
         "  has settled: the projects have opened, every block the view needs has\n"
         "  streamed, and the room has finished dimming for them (three seconds),\n"
         "  five frames in a row. It fails at once when a project cannot be opened,\n"
         "  and when the view has not settled within two minutes.\n";
}

int OpenCommand(int argc, char** argv) {
  OpenOptions options;
  ArgumentList args(argc, argv);
  if (!ParseOptions(args, options)) return args.Refuse(OpenUsage());
  if (!CheckProjectMetadata(options.project) ||
      (!options.attached.empty() && !CheckProjectMetadata(options.attached))) {
    return 1;
  }
  SetConsoleLog(options.view.verbose, true);
  StopSignal::Catch();
  // The engine runs on this thread (Manual mode), so the host's calls and
  // the frames never overlap.
  void* driver = CSharp_new_ExecutionDriver();
  if (CSharp_ExecutionDriver_Initialize__SWIG_2(driver) != 0) return Fail(driver, "the engine failed to start");
  CSharp_ExecutionDriver_BringForeground(driver);
  if (!Open(driver, options)) return Fail(driver, "not a project file");
  if (options.view.out.empty()) {
    RunFor(driver, options.view.seconds);
    if (StopSignal::Requested()) return StopInterruptedEngine(driver);
    CSharp_delete_ExecutionDriver(driver);
    std::printf("velquor: showed %s\n", options.project.c_str());
    return 0;
  }
  int frames = 0;
  if (!RunUntilSettled(driver, frames)) {
    if (StopSignal::Requested()) return StopInterruptedEngine(driver);
    return Fail(driver, "the project did not open, or did not stream its view within two minutes");
  }
  std::printf("velquor: project shown after %d frames\n", frames);
  const std::string failure = SaveScreenshot(driver, options.view.out, options.view.width, options.view.height);
  const int damaged = CSharp_vqApplication_CountDamagedBlocksInView(CSharp_ExecutionDriver_GetApp(driver));
  CSharp_delete_ExecutionDriver(driver);
  if (!failure.empty()) {
    std::fprintf(stderr, "velquor: %s\n", failure.c_str());
    return 1;
  }
  std::printf("velquor: saved %s (%dx%d)\n", options.view.out.c_str(), options.view.width, options.view.height);
  if (damaged == 0) return 0;
  // The picture stays: it is the view with coarser blocks in the damaged ones' places.
  std::fprintf(stderr, "velquor: %d blocks the view needed are damaged in the file: coarser blocks stand in for them\n",
               damaged);
  return 1;
}
