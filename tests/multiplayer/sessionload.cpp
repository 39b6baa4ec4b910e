// velquor_session_load CLIENTS SECONDS [all]: a load run of the session
// server ("all": the voice relay resends unchanged voices every step).
// The server runs in a child process (so that its CPU time and memory are
// its own) on the default ports; CLIENTS simulated users join with the
// room's code, each with its own world state and port, at 90 frames a
// second with head and hand records and a 2708-byte voice block every
// 113 ms; beside them a rogue client with a wrong code and a raw peer that
// forges records in user 1's name. Prints the server's figures.
//
// Run it where the fixed ports are free, e.g. in a namespace of its own:
//   unshare -rn sh -c 'ip link set lo up && ./velquor_session_load 31 60'
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "nqframework/nqbase/nqlog.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"

namespace {

namespace W = MultiplayerWire;
using R = StateSync::GlobalStateRecord;
using Clock = std::chrono::steady_clock;

constexpr const char* kCode = "l0adrm";
constexpr uint32_t kLoopback = 0x7F000001;
constexpr int32_t kForgedColor = 0x0BADC0DE;

void Quiet(const char*, va_list) {}

int ServeAndReport(int seconds, bool relayAll, int reportFd) {
  MultiplayerServer server;
  server.SetRelayUnchangedVoice(relayAll);
  server.SetEndpoints({W::kServerUDPPort, W::kServerTCPBasePort, ""});
  server.SetAccessCode(kCode);
  server.Run("Load");
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const MultiplayerServer::StepStats stats = server.GetStepStats();
  const size_t clients = server.GetClientInfo().size();
  server.Stop();
  std::vector<float> times = stats.recentStepMs;
  std::sort(times.begin(), times.end());
  const auto at = [&times](double q) {
    return times.empty() ? 0.0f : times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))];
  };
  const double snapshots = static_cast<double>(stats.fullSnapshots + stats.deltaSnapshots);
  char line[1024];
  const int length = std::snprintf(
      line, sizeof line,
      "clients admitted %zu\nsteps %llu, step p50 %.2f ms, p99 %.2f ms, 20 ms overruns %llu\n"
      "snapshots: %.0f full, %.0f delta; %.0f bytes per client per step\n"
      "bdelta_create %.3f ms per snapshot\n"
      "datagrams %.0f/s, of them voice %.1f %%\n",
      clients, static_cast<unsigned long long>(stats.steps), at(0.5), at(0.99),
      static_cast<unsigned long long>(stats.overruns), static_cast<double>(stats.fullSnapshots),
      static_cast<double>(stats.deltaSnapshots), snapshots > 0 ? stats.snapshotBytes / snapshots : 0.0,
      stats.deltaSnapshots > 0 ? 1000.0 * stats.deltaSeconds / stats.deltaSnapshots : 0.0,
      stats.datagramsSent / static_cast<double>(seconds),
      stats.datagramsSent > 0 ? 100.0 * stats.voiceDatagramsSent / stats.datagramsSent : 0.0);
  if (length > 0) (void)!::write(reportFd, line, static_cast<size_t>(length));
  return 0;
}

class User {
 public:
  User(const std::string& code, uint16_t tcpFirst) {
    m_world.ResetToDefaults();
    m_client = std::make_unique<MultiplayerClient>(&m_world);
    m_client->SetSettingSource({[](const char*) { return 0; }, [](const char*) { return std::string("u"); }});
    MultiplayerClient::Endpoints endpoints;
    endpoints.clientTCPFirstPort = tcpFirst;
    endpoints.clientTCPLastPort = static_cast<uint16_t>(tcpFirst + 3);
    m_client->SetEndpoints(endpoints);
    m_client->Init();
    ServerInfo server;
    server.address = kLoopback;
    server.accessCode = W::kAccessCodeRequired;
    m_client->Connect(server, code);
  }
  // One frame at 90 Hz; a voice block every 113 ms.
  void Frame(double now) {
    glm::mat4 head(1.0f);
    head[3] = glm::vec4(std::sin(now), std::cos(now), 1.7f, 1.0f);
    m_client->UpdateHeadTransform(head);
    m_client->UpdateHandleTransforms(head, head);
    if (now >= m_nextVoice) {
      m_nextVoice = now + 0.113;
      std::vector<int16_t> samples(1354, static_cast<int16_t>(now * 100));
      m_client->UpdateAudioBuffer(samples.data(), 2708, now);
    }
    m_client->Update(1.0f / 90.0f);
  }
  MultiplayerClient& Client() { return *m_client; }
  StateSync::WorldState& World() { return m_world; }

 private:
  StateSync::WorldState m_world;
  std::unique_ptr<MultiplayerClient> m_client;
  double m_nextVoice = 0.0;
};

std::vector<uint8_t> ForgedDatagram(uint32_t sequence) {
  std::vector<uint8_t> bytes(W::kHeadBytes);
  UDPPacketHeader header;
  header.type = W::kRecords;
  header.sequence = sequence;
  header.groupSize = 1;
  ConstructPacketBody(bytes, header);
  auto put = [&bytes](uint32_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), b, b + 4);
  };
  put(IStateProcessor::RoomAccessCode);
  put(6);
  bytes.insert(bytes.end(), kCode, kCode + 6);
  put(IStateProcessor::UserColors);
  put(1);
  put(static_cast<uint32_t>(kForgedColor));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "all") == 0)) {
    std::fprintf(stderr, "usage: velquor_session_load CLIENTS SECONDS [all]\n");
    return 2;
  }
  const bool relayAll = argc == 4;
  const int clients = std::clamp(std::atoi(argv[1]), 1, 31);
  const int seconds = std::clamp(std::atoi(argv[2]), 2, 3600);
  if (!std::getenv("VELQUOR_LOAD_LOG")) LoggingFunc = &Quiet;
  int report[2];
  if (::pipe(report) != 0) return 1;
  const auto wallStart = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    std::_Exit(ServeAndReport(seconds + 2, relayAll, report[1]));
  }
  ::close(report[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::vector<std::unique_ptr<User>> users;
  for (int i = 0; i < clients; ++i) users.push_back(std::make_unique<User>(kCode, static_cast<uint16_t>(30000 + 4 * i)));
  User rogue("wr0ng0", 29000);
  const int forger = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(kLoopback);
  server.sin_port = htons(W::kServerUDPPort);

  // Every user is an engine of its own: one thread each, at 90 frames a
  // second; the rogue and the forger share the main thread.
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  const auto frames = [start, end](const std::function<void(double)>& frame) {
    for (auto due = start; due < end; due += std::chrono::microseconds(11111)) {
      frame(std::chrono::duration<double>(Clock::now() - start).count());
      std::this_thread::sleep_until(due + std::chrono::microseconds(11111));
    }
  };
  std::vector<std::thread> engines;
  for (auto& user : users) {
    User* engine = user.get();
    engines.emplace_back([&frames, engine] { frames([engine](double now) { engine->Frame(now); }); });
  }
  uint32_t sequence = 0;
  frames([&](double now) {
    rogue.Frame(now);
    // The forger comes once the users hold their slots, so slot 1 is not its own.
    if (now > 2.0) {
      const std::vector<uint8_t> forged = ForgedDatagram(++sequence);
      ::sendto(forger, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    }
  });
  for (std::thread& engine : engines) engine.join();
  int joined = 0;
  bool forgedSeen = false;
  for (auto& user : users) {
    joined += user->Client().GetUserId() > 0 ? 1 : 0;
    forgedSeen = forgedSeen || user->World().GetField<int32_t>(R::UserColors + 4) == kForgedColor;
  }
  const bool rogueIn = rogue.Client().GetUserId() > 0;
  ::close(forger);
  std::string text;
  char buffer[1024];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  int status = 0;
  ::waitpid(child, &status, 0);
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec * 1e-6;
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  std::printf("%d simulated clients for %d s: %d joined; rogue %s; forged records %s\n", clients, seconds, joined,
              rogueIn ? "ADMITTED" : "refused", forgedSeen ? "APPLIED" : "dropped");
  std::printf("%sserver CPU %.1f %% of a core, peak RSS %ld MB\n", text.c_str(), 100.0 * cpu / wall,
              usage.ru_maxrss / 1024);
  return joined == clients && !rogueIn && !forgedSeen ? 0 : 1;
}
