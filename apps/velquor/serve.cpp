#include "serve.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "argumentlist.h"
#include "consolelog.h"
#include "hostapi.h"
#include "portprobe.h"
#include "stopsignal.h"

namespace {

bool ParseNumber(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && value >= low && value <= high;
}

struct ServeOptions {
  std::string name;
  std::string code;
  long port = 0;
  long seconds = 0;
  bool report = false;
};

// The server's TCP ports, one for each user slot, follow its UDP port.
constexpr int kServerTCPPorts = 32;
// What one datagram carries: a discovery reply the room's name beside the
// processor hash, a join record the access code.
constexpr size_t kLongestName = 1024;
constexpr size_t kLongestCode = 1358;

// "" when `text` fits in `longest` bytes; otherwise why `option` refuses it.
std::string TooLong(const char* option, const char* what, const std::string& text, size_t longest) {
  if (text.size() <= longest) return "";
  return std::string(option) + " takes " + what + " of at most " + std::to_string(longest) + " bytes, not " +
         std::to_string(text.size());
}

bool ParseServeOptions(ArgumentList& args, ServeOptions& options) {
  constexpr long kHighestPort = 65535 - kServerTCPPorts;
  constexpr long kLongestRun = 86400L * 365;
  std::string value;
  while (!args.Done()) {
    if (args.Option("--name", "a room name", options.name) || args.Option("--code", "an access code", options.code)) {
      continue;
    }
    if (args.Flag("--report")) {
      options.report = true;
    } else if (args.Option("--port", "a port number", value)) {
      if (!ParseNumber(value, 1, kHighestPort, options.port)) {
        args.Fail("--port takes a port of 1 to " + std::to_string(kHighestPort) + ", not " + value);
      }
    } else if (args.Option("--seconds", "a number of seconds", value)) {
      if (!ParseNumber(value, 1, kLongestRun, options.seconds)) {
        args.Fail("--seconds takes a whole number of 1 to " + std::to_string(kLongestRun) + ", not " + value);
      }
    } else {
      args.RefuseNext();
    }
  }
  if (options.name.empty()) args.Fail("--name N is missing: the room's name");
  for (const std::string& problem : {TooLong("--name", "a room name", options.name, kLongestName),
                                     TooLong("--code", "an access code", options.code, kLongestCode)}) {
    if (!problem.empty()) args.Fail(problem);
  }
  return args.Problem().empty();
}

// False, said in one line, when a port the server would take cannot be
// bound. A port setting out of range leaves the server its built-in port,
// which is not looked at.
bool PortsFree() {
  const int udp = CSharp_ConfigManager_GetIntVariable("multiplayerServerUDPPort");
  const int tcpBase = CSharp_ConfigManager_GetIntVariable("multiplayerServerTCPBasePort");
  if (udp < 1 || udp > 65535 || tcpBase < 1 || tcpBase > 65535 - kServerTCPPorts) return true;
  const std::string taken = UnboundPort(static_cast<uint16_t>(udp), static_cast<uint16_t>(tcpBase), kServerTCPPorts);
  if (taken.empty()) return true;
  std::fprintf(stderr, "velquor: the server cannot take %s (--port P moves its ports)\n", taken.c_str());
  return false;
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
  ServeOptions options;
  ArgumentList args(argc, argv);
  if (!ParseServeOptions(args, options)) return args.Refuse(ServeCommandUsage());
  const long port = options.port;
  const long seconds = options.seconds;
  SetConsoleLog(false, true);
  // The defaults of every setting the server reads come with the data archive.
  CSharp_LoadPackedSettings();
  if (port != 0) {
    CSharp_ConfigManager_SetIntVariable("multiplayerServerUDPPort", static_cast<int>(port));
    CSharp_ConfigManager_SetIntVariable("multiplayerServerTCPBasePort", static_cast<int>(port) + 1);
  }
  if (!PortsFree()) return 1;
  // The signals are how a server is meant to end: it then exits 0.
  StopSignal::Catch();
  void* server = CSharp_new_MultiplayerServer();
  CSharp_MultiplayerServer_SetAccessCode(server, options.code.c_str());
  CSharp_MultiplayerServer_SetUpdateSecretary(server, options.report ? 1 : 0);
  CSharp_MultiplayerServer_Run__SWIG_0(server, options.name.c_str());
  std::printf("velquor: serving \"%s\"%s\n", options.name.c_str(), options.code.empty() ? "" : " with an access code");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!StopSignal::Requested() && CSharp_MultiplayerServer_IsRunning(server) != 0 &&
         (seconds == 0 || std::chrono::steady_clock::now() < end)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  CSharp_MultiplayerServer_Stop(server);
  CSharp_delete_MultiplayerServer(server);
  std::printf("velquor: server stopped\n");
  return 0;
}
