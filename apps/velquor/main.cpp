// velquor: a thin host standing in for the front end. It drives the engine
// only through what libVelquor.so exports.
//
//   velquor [run] [--seconds N]   start the engine, show the window for N
//                                 seconds (default 3), close it and exit
//   velquor render --out FILE ...  save a screenshot (render.h)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "hostapi.h"
#include "render.h"

namespace {

void PrintToStdout(const char* format, va_list args) {
  std::vprintf(format, args);
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: velquor [run] [--seconds N]\n");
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

}  // namespace

int main(int argc, char** argv) {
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
