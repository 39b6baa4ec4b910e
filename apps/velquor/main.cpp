// velquor: a thin host standing in for the front end. It drives the engine
// only through what libVelquor.so exports.
//
//   velquor [run] [--seconds N]   start the engine, show the window for N
//                                 seconds (default 3), close it and exit
//   velquor convert [<input>] [<output folder>] [--name N]
//                                 convert an image file, numbered series or
//                                 folder (without an input: the built-in
//                                 sample volume) into a project and print
//                                 its summary
//   velquor info <project.vqg>    print a project's summary
//   velquor render --out FILE ...  save a screenshot (render.h)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hostapi.h"
#include "render.h"

namespace {

void PrintToStdout(const char* format, va_list args) {
  std::vprintf(format, args);
  std::fflush(stdout);
}

void PrintToStderr(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

// The binding hands strings back through this; the caller frees them.
char* CopyString(const char* text) { return strdup(text); }

std::string TakeString(char* text) {
  std::string copy = text ? text : "";
  std::free(text);
  return copy;
}

int Usage() {
  std::fprintf(stderr,
               "usage: velquor [run] [--seconds N]\n"
               "       velquor convert [<input file or folder>] [<output folder>] [--name N]\n"
               "       velquor info <project.vqg>\n");
  return 2;
}

int Run(double seconds) {
  CSharp_LoggingFunc_set(reinterpret_cast<void*>(&PrintToStdout));
  std::printf("velquor: engine build %d\n", GetBuildNumber());
  void* driver = CSharp_new_ExecutionDriver();
  const int initialised = CSharp_ExecutionDriver_RunAsync__SWIG_2(driver, 0, 0);
  if (initialised != 0) {
    std::fprintf(stderr, "velquor: the engine failed to start\n");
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

void ShowProgress(float percentage, bool terminal) {
  static int lastDecile = -1;
  if (terminal) {
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(percentage / 100.0f * kWidth);
    std::printf("\r[%s%s] %5.1f%%", std::string(filled, '#').c_str(),
                std::string(kWidth - filled, ' ').c_str(), percentage);
  } else if (static_cast<int>(percentage) / 10 != lastDecile) {
    lastDecile = static_cast<int>(percentage) / 10;
    std::printf("%d%%\n", lastDecile * 10);
  }
  std::fflush(stdout);
}

// The last path component without its extension ("data/stack.tif" gives
// "stack", "data/series/" gives "series").
std::string StemOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int Convert(const std::string& input, const std::string& output, const std::string& name,
            bool verbose) {
  if (verbose) CSharp_LoggingFunc_set(reinterpret_cast<void*>(&PrintToStderr));
  void* source = input.empty() ? CSharp_OpenSampleVolume__SWIG_1()
                               : CSharp_OpenVolumeInput(input.c_str());
  if (CSharp_DataProvider_Valid(source) == 0) {
    std::fprintf(stderr, "velquor: cannot read %s\n", input.c_str());
    CSharp_delete_DataProvider(source);
    return 1;
  }
  if (!input.empty()) {
    std::printf("velquor: read %s\n",
                TakeString(CSharp_DescribeVolumeInput(input.c_str(), source)).c_str());
  }
  std::printf("velquor: converting %s into %s/%s\n",
              input.empty() ? "the built-in sample volume" : input.c_str(), output.c_str(),
              name.c_str());
  void* project = CSharp_CreateProject(output.c_str(), name.c_str(), 0);
  void* driver = CSharp_new_ConversionDriver__SWIG_0(0);
  CSharp_ConversionDriver_SetInput(driver, source);
  CSharp_ConversionDriver_SetOutput(driver, project);
  CSharp_delete_Project(project);
  CSharp_delete_DataProvider(source);
  const auto started = std::chrono::steady_clock::now();
  CSharp_ConversionDriver_StartAsynchronous(driver);
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  for (;;) {
    const float percentage = CSharp_ConversionDriver_GetPercentage(driver);
    ShowProgress(percentage, terminal);
    if (percentage >= 100.0f) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (terminal) std::printf("\n");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const bool succeeded = CSharp_ConversionDriver_Succeeded(driver) != 0;
  const std::string error = TakeString(CSharp_ConversionDriver_GetLastError(driver));
  CSharp_delete_ConversionDriver(driver);
  if (!succeeded) {
    std::fprintf(stderr, "velquor: the conversion failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("velquor: converted in %.1f s\n\n", seconds);
  const std::string path = output + "/" + name + "/" + name + ".vqg";
  std::printf("%s", TakeString(CSharp_DescribeProject(path.c_str())).c_str());
  return 0;
}

int ConvertCommand(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string name;
  bool verbose = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
      name = argv[++i];
    } else if (std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() > 2) return Usage();
  // One argument: the output folder for the sample; none: the current folder.
  const std::string input = positional.size() == 2 ? positional[0] : "";
  const std::string output = positional.empty() ? "." : positional.back();
  if (name.empty()) name = input.empty() ? "sample" : StemOf(input);
  return Convert(input, output, name, verbose);
}

int InfoCommand(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string summary = TakeString(CSharp_DescribeProject(argv[2]));
  std::printf("%s", summary.c_str());
  return summary.rfind("Could not open", 0) == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  SWIGRegisterStringCallback_libVelquor(reinterpret_cast<void*>(&CopyString));
  if (argc >= 2 && std::strcmp(argv[1], "convert") == 0) return ConvertCommand(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "info") == 0) return InfoCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "render") == 0) return RenderCommand(argc - 2, argv + 2);
  double seconds = 3.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "run") == 0) continue;
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || seconds < 0) return Usage();
      continue;
    }
    return Usage();
  }
  return Run(seconds);
}
