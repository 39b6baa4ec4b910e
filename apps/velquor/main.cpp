// velquor: a thin host standing in for the front end. It drives the engine
// only through what libVelquor.so exports.
//
//   velquor --help | -h           every command's usage, on standard output
//   velquor [run] [--seconds N] [--verbose]
//                                 start the engine, show the window for N
//                                 seconds (default 3), close it and exit
//   velquor convert ...           convert images into a project (convert.h)
//   velquor info <project.vqg>    print a project's summary
//   velquor render --out FILE ...  save a screenshot (render.h)
//   velquor render <project.vqg> --out FILE ...
//                                 save a picture of a project's volume
//   velquor serve --name N ...    run a session server without a window
//                                 (serve.h)
//   velquor open <project.vqg> [--out FILE] ...
//                                 open a project through the library and a
//                                 card, in the window or as a picture
//                                 (open.h)
//   velquor mesh import|export <project.vqg> ...
//                                 mesh files in and out (meshfiles.h)
//   velquor mesh extract <project.vqg> --ids 1,3 [--level L] [--save]
//                                 extract surface meshes (mesh.h)
//   velquor swc import|export <project.vqg> ...
//                                 a project's skeleton in and out (swc.h)
//   velquor annotations import|export <project.vqg> KIND ...
//                                 annotation exchange files in and out
//                                 (annotations.h)
//   velquor launch TEXT           hand a launch link to the running engine
//                                 (launch.h)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "annotations.h"
#include "consolelog.h"
#include "convert.h"
#include "hostapi.h"
#include "launch.h"
#include "mesh.h"
#include "meshfiles.h"
#include "open.h"
#include "render.h"
#include "serve.h"
#include "streamstats.h"
#include "swc.h"

namespace {

// The binding hands strings back through this; the caller frees them.
char* CopyString(const char* text) { return strdup(text); }

std::string TakeString(char* text) {
  std::string copy = text ? text : "";
  std::free(text);
  return copy;
}

const char* RunUsage() {
  return "usage: velquor [run] [--seconds N] [--verbose]\n"
         "  Starts the engine and shows its window for N seconds (default 3).\n";
}

const char* InfoUsage() {
  return "usage: velquor info <project.vqg>\n"
         "  Prints the project's summary; changes no file.\n";
}

// Every command's usage, one after the other; `code` is the exit code.
int Usage(std::FILE* to, int code) {
  const char* const usages[] = {RunUsage(),  ConvertUsage(),     InfoUsage(),         OpenUsage(),
                                RenderUsage(), StreamStatsUsage(), ServeCommandUsage(), MeshCommandUsage(),
                                MeshExtractUsage(), SwcUsage(), AnnotationsUsage(), LaunchUsage()};
  for (size_t i = 0; i < std::size(usages); ++i) std::fprintf(to, "%s%s", i == 0 ? "" : "\n", usages[i]);
  return code;
}

// A command line the program does not know: every usage on standard error.
int Usage() { return Usage(stderr, 2); }

int Run(double seconds, bool verbose) {
  SetConsoleLog(verbose, true);
  std::printf("velquor: engine build %d\n", GetBuildNumber());
  void* driver = CSharp_new_ExecutionDriver();
  const int initialised = CSharp_ExecutionDriver_RunAsync__SWIG_2(driver, 0, 0);
  if (initialised != 0) {
    if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor: the engine failed to start\n");
    QuietConsoleLog();
    CSharp_delete_ExecutionDriver(driver);
    return 1;
  }
  CSharp_ExecutionDriver_BringForeground(driver);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const bool shown = CSharp_ExecutionDriver_IsRunningForeground(driver) != 0;
  CSharp_ExecutionDriver_Close(driver);
  CSharp_ExecutionDriver_Wait(driver);
  CSharp_delete_ExecutionDriver(driver);
  std::printf("velquor: window %s, engine stopped\n", shown ? "shown" : "never shown");
  return shown ? 0 : 1;
}

int InfoCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(InfoUsage(), stderr);
    return 2;
  }
  // The engine's warnings say what it found damaged; its errors are the
  // refusal's own reason, which the one line below carries.
  SetConsoleLog(false, false);
  const std::string summary = TakeString(CSharp_DescribeProject(argv[2]));
  const bool refused = summary.rfind("Could not open", 0) == 0;
  std::fprintf(refused ? stderr : stdout, "%s%s", refused ? "velquor: " : "", summary.c_str());
  return refused ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  SWIGRegisterStringCallback_libVelquor(reinterpret_cast<void*>(&CopyString));
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return Usage(stdout, 0);
  }
  // A command reads the user's settings and leaves them as they are: only
  // the application itself (run) saves them.
  CSharp_ConfigManager_SetReadOnly(argc > 1 && argv[1][0] != '-' && std::strcmp(argv[1], "run") != 0 ? 1 : 0);
  if (argc >= 2 && std::strcmp(argv[1], "convert") == 0) return ConvertCommand(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "info") == 0) return InfoCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "render") == 0) return RenderCommand(argc - 2, argv + 2);
  if (argc > 1 && std::strcmp(argv[1], "stream") == 0) return StreamStatsCommand(argc - 2, argv + 2);
  if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return ServeCommand(argc - 2, argv + 2);
  if (argc > 1 && std::strcmp(argv[1], "open") == 0) return OpenCommand(argc - 2, argv + 2);
  if (argc > 1 && std::strcmp(argv[1], "mesh") == 0) return MeshCommand(argc - 2, argv + 2);
  if (argc > 1 && std::strcmp(argv[1], "swc") == 0) return SwcCommand(argc - 2, argv + 2);
  if (argc > 1 && std::strcmp(argv[1], "annotations") == 0) return AnnotationsCommand(argc - 2, argv + 2);
  if (argc > 1 && std::strcmp(argv[1], "launch") == 0) return LaunchCommand(argc - 2, argv + 2);
  double seconds = 3.0;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "run") == 0) continue;
    if (std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
      continue;
    }
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || seconds < 0) return Usage();
      continue;
    }
    return Usage();
  }
  return Run(seconds, verbose);
}
