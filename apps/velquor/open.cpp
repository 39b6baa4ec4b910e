#include "open.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "consolelog.h"
#include "hostapi.h"
#include "render.h"

namespace {

// The restore runs in a frame after the call; streaming the first time
// point takes as many more as it needs, up to about a minute.
constexpr int kMaxFrames = 3600;
// Frames drawn after the project reports its time point complete, so that
// what streamed last is on the GPU when the picture is taken.
constexpr int kSettleFrames = 5;
constexpr double kWindowSeconds = 10.0;

struct OpenOptions {
  std::string project;
  std::string attached;
  ViewOptions view;
};

bool ParseOptions(int argc, char** argv, OpenOptions& options) {
  if (argc < 1 || argv[0][0] == '-') return false;
  options.project = argv[0];
  options.view.seconds = kWindowSeconds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc) {
      options.attached = argv[++i];
      continue;
    }
    const int used = ParseViewOption(argc, argv, i, options.view);
    if (used <= 0) return false;
    i += used - 1;
  }
  return true;
}

bool Open(void* driver, const OpenOptions& options) {
  void* app = CSharp_ExecutionDriver_GetApp(driver);
  return CSharp_vqApplication_OpenProjectByPath__SWIG_1(app, options.project.c_str(), options.attached.c_str()) != 0;
}

// Whether the current project exists and has its time point complete.
bool ProjectShown(void* driver) {
  void* core = CSharp_vqApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
  void* project = core != nullptr ? CSharp_Core_GetCurrentProject(core) : nullptr;
  return project != nullptr && CSharp_VoxelProject_IsBusy(project) == 0;
}

int Fail(void* driver, const char* message) {
  if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor: %s\n", message);
  QuietConsoleLog();
  CSharp_delete_ExecutionDriver(driver);
  return 1;
}

// Frames back to back on this thread for `seconds`.
void RunFor(void* driver, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    CSharp_ExecutionDriver_Update(driver);
  }
}

// Frames until the project is shown (false when it never is).
bool RunUntilShown(void* driver, int& frames) {
  for (frames = 0; frames < kMaxFrames && !ProjectShown(driver); ++frames) CSharp_ExecutionDriver_Update(driver);
  if (!ProjectShown(driver)) return false;
  for (int i = 0; i < kSettleFrames; ++i) CSharp_ExecutionDriver_Update(driver);
  return true;
}

}  // namespace

int OpenCommand(int argc, char** argv) {
  OpenOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: velquor open <project.vqg> [--attach <other.vqg>] [--seconds N] [--verbose]\n"
                 "       velquor open <project.vqg> [--attach <other.vqg>] --out FILE [--size W H] [--verbose]\n");
    return 2;
  }
  SetConsoleLog(options.view.verbose, true);
  // The engine runs on this thread (Manual mode), so the host's calls and
  // the frames never overlap.
  void* driver = CSharp_new_ExecutionDriver();
  if (CSharp_ExecutionDriver_Initialize__SWIG_2(driver) != 0) return Fail(driver, "the engine failed to start");
  CSharp_ExecutionDriver_BringForeground(driver);
  if (!Open(driver, options)) return Fail(driver, "not a project file");
  if (options.view.out.empty()) {
    RunFor(driver, options.view.seconds);
    CSharp_delete_ExecutionDriver(driver);
    std::printf("velquor: showed %s\n", options.project.c_str());
    return 0;
  }
  int frames = 0;
  if (!RunUntilShown(driver, frames)) return Fail(driver, "the project did not open");
  std::printf("velquor: project shown after %d frames\n", frames);
  const bool saved = SaveScreenshot(driver, options.view.out, options.view.width, options.view.height);
  CSharp_delete_ExecutionDriver(driver);
  if (!saved) {
    std::fprintf(stderr, "velquor: could not save %s\n", options.view.out.c_str());
    return 1;
  }
  std::printf("velquor: saved %s (%dx%d)\n", options.view.out.c_str(), options.view.width, options.view.height);
  return 0;
}
