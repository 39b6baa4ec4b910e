// velquor: a thin host standing in for the front end. It drives the engine
// only through what libVelquor.so exports.
//
//   velquor --help | -h           every command's usage, on standard output
//   velquor COMMAND ... --help    that command's usage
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "annotations.h"
#include "argumentlist.h"
#include "consolelog.h"
#include "convert.h"
#include "engineexceptions.h"
#include "hostapi.h"
#include "launch.h"
#include "mesh.h"
#include "meshfiles.h"
#include "open.h"
#include "projectfile.h"
#include "render.h"
#include "serve.h"
#include "stopsignal.h"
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
         "  Prints the project's summary; changes no file. A project that no longer\n"
         "  holds all it stored is summarised too, and a last line on standard error\n"
         "  names what is missing (exit code 1).\n";
}

std::string AllUsages();

// What the summary's "Missing: " line names (the summary's last line when
// the project does not hold all it stored); empty for a whole project.
std::string MissingLine(const std::string& summary) {
  const std::string tag = "\nMissing: ";
  const size_t at = summary.rfind(tag);
  if (at == std::string::npos) return "";
  const size_t start = at + tag.size();
  return summary.substr(start, summary.find('\n', start) - start);
}

// Sleeps `seconds`, or until Ctrl-C.
void WaitUnlessStopped(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!StopSignal::Requested() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int Run(double seconds, bool verbose) {
  SetConsoleLog(verbose, true);
  StopSignal::Catch();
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
  WaitUnlessStopped(seconds);
  const bool shown = CSharp_ExecutionDriver_IsRunningForeground(driver) != 0;
  CSharp_ExecutionDriver_Close(driver);
  CSharp_ExecutionDriver_Wait(driver);
  CSharp_delete_ExecutionDriver(driver);
  if (StopSignal::Requested()) return StopSignal::Report();
  std::printf("velquor: window %s, engine stopped\n", shown ? "shown" : "never shown");
  return shown ? 0 : 1;
}

// `velquor [run] ...`: the arguments after the program's name.
int RunCommand(int argc, char** argv) {
  ArgumentList args(argc, argv);
  double seconds = 3.0;
  bool verbose = false;
  std::string value;
  // "run" may be left out: the engine's window is what the program does
  // without a command.
  if (args.Plain(value) && value != "run") args.Fail("unknown command " + value);
  while (!args.Done()) {
    if (args.Flag("--verbose")) {
      verbose = true;
    } else if (args.Option("--seconds", "a number of seconds", value)) {
      char* end = nullptr;
      seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
        args.Fail("--seconds takes a number of 0 or more, not " + value);
      }
    } else {
      args.RefuseNext();
    }
  }
  // A command line the program does not know at all gets every usage.
  if (!args.Problem().empty()) return args.Refuse(AllUsages().c_str());
  return Run(seconds, verbose);
}

int InfoCommand(int argc, char** argv) {
  ArgumentList args(argc, argv);
  std::string project;
  if (args.Project("info", project)) args.RefuseNext();
  if (!args.Problem().empty()) return args.Refuse(InfoUsage());
  if (!CheckProjectFile(project)) return 1;
  // The engine's warnings say what it found damaged; its errors are the
  // refusal's own reason, which the one line below carries.
  SetConsoleLog(false, false);
  const std::string summary = TakeString(CSharp_DescribeProject(project.c_str()));
  const bool refused = summary.rfind("Could not open", 0) == 0;
  std::fprintf(refused ? stderr : stdout, "%s%s", refused ? "velquor: " : "", summary.c_str());
  if (refused) return 1;
  // A project that lost blocks or metadata is summarised, but is not whole.
  const std::string missing = MissingLine(summary);
  if (missing.empty()) return 0;
  std::fprintf(stderr, "velquor: %s does not hold all it stored: %s\n", project.c_str(), missing.c_str());
  return 1;
}

// A command: what runs it (given the arguments after its name) and its usage.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* (*usage)();
};

const Command kCommands[] = {{"run", RunCommand, RunUsage},
                             {"convert", ConvertCommand, ConvertUsage},
                             {"info", InfoCommand, InfoUsage},
                             {"open", OpenCommand, OpenUsage},
                             {"render", RenderCommand, RenderUsage},
                             {"stream", StreamStatsCommand, StreamStatsUsage},
                             {"serve", ServeCommand, ServeCommandUsage},
                             {"mesh", MeshCommand, MeshUsages},
                             {"swc", SwcCommand, SwcUsage},
                             {"annotations", AnnotationsCommand, AnnotationsUsage},
                             {"launch", LaunchCommand, LaunchUsage}};

// Every command's usage, one after the other.
std::string AllUsages() {
  std::string all;
  for (const Command& command : kCommands) {
    if (!all.empty()) all += '\n';
    all += command.usage();
  }
  return all;
}

const Command* FindCommand(const char* name) {
  for (const Command& command : kCommands) {
    if (std::strcmp(command.name, name) == 0) return &command;
  }
  return nullptr;
}

bool IsHelp(const char* argument) { return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0; }

// --help or -h among a command's arguments, before any "--" (after it they
// are paths).
bool AsksForHelp(int argc, char** argv) {
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (IsHelp(argv[i])) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  SWIGRegisterStringCallback_libVelquor(reinterpret_cast<void*>(&CopyString));
  RegisterEngineExceptionHandlers();
  if (argc == 2 && IsHelp(argv[1])) {
    std::fputs(AllUsages().c_str(), stdout);
    return 0;
  }
  const Command* command = argc > 1 ? FindCommand(argv[1]) : nullptr;
  if (command != nullptr && AsksForHelp(argc - 2, argv + 2)) {
    std::fputs(command->usage(), stdout);
    return 0;
  }
  // A command reads the user's settings and leaves them as they are: only
  // the application itself (run) saves them.
  const bool runs = command == nullptr || command->run == RunCommand;
  CSharp_ConfigManager_SetReadOnly(runs ? 0 : 1);
  if (runs) return RunCommand(argc - 1, argv + 1);
  return command->run(argc - 2, argv + 2);
}
