#include "serve.h"

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "consolelog.h"
#include "hostapi.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int ServeUsage() {
  std::fputs(ServeCommandUsage(), stderr);
  return 2;
}

bool ParseNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= low && value <= high;
}

}  // namespace

const char* ServeCommandUsage() {
  return "usage: velquor serve --name N [--code C] [--port P] [--seconds S] [--report]\n"
         "  Runs a session server without a window until SIGINT or SIGTERM (or for S\n"
         "  seconds); clients join with the access code C when one is given. P moves\n"
         "  the UDP port and the TCP ports after it; --report sends the user count\n"
         "  to the room directory.\n";
}

int ServeCommand(int argc, char** argv) {
  std::string name;
  std::string code;
  long port = 0;
  long seconds = 0;
  bool report = false;
  for (int i = 0; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--name") == 0 && hasValue) {
      name = argv[++i];
    } else if (std::strcmp(argv[i], "--code") == 0 && hasValue) {
      code = argv[++i];
    } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
      if (!ParseNumber(argv[++i], 1, 65535 - 32, port)) return ServeUsage();
    } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      if (!ParseNumber(argv[++i], 1, 86400 * 365, seconds)) return ServeUsage();
    } else if (std::strcmp(argv[i], "--report") == 0) {
      report = true;
    } else {
      return ServeUsage();
    }
  }
  if (name.empty()) return ServeUsage();
  SetConsoleLog(false, true);
  // The defaults of every setting the server reads come with the data archive.
  CSharp_LoadPackedSettings();
  if (port != 0) {
    CSharp_ConfigManager_SetIntVariable("multiplayerServerUDPPort", static_cast<int>(port));
    CSharp_ConfigManager_SetIntVariable("multiplayerServerTCPBasePort", static_cast<int>(port) + 1);
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  void* server = CSharp_new_MultiplayerServer();
  CSharp_MultiplayerServer_SetAccessCode(server, code.c_str());
  CSharp_MultiplayerServer_SetUpdateSecretary(server, report ? 1 : 0);
  CSharp_MultiplayerServer_Run__SWIG_0(server, name.c_str());
  std::printf("velquor: serving \"%s\"%s\n", name.c_str(), code.empty() ? "" : " with an access code");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (g_stop == 0 && CSharp_MultiplayerServer_IsRunning(server) != 0 &&
         (seconds == 0 || std::chrono::steady_clock::now() < end)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  CSharp_MultiplayerServer_Stop(server);
  CSharp_delete_MultiplayerServer(server);
  std::printf("velquor: server stopped\n");
  return 0;
}
