// The remote command channel under load, through a real listener and raw
// nng peers, while a stand-in frame loop runs the render thread's task
// updates at 90 Hz:
// - N cheap commands (the argument: 1,000 for a quick look, 10,000), alternating a library look-up answered on the
//   listener's thread (type 0, a unique name echoed in the reply) and a
//   list refresh answered on the render thread (type 4);
// - a seeded fuzz of N / 5 hostile messages (short, unknown types, random
//   argument bytes for the harmless types);
// - N / 10 reconnects without a pause, each a new peer sending one command;
// then the listener must still answer.
// Each command waits out at least one 10-ms pass of the listener before its
// closing message, so one peer gets at most about 100 commands a second.
// Counters: sent and repliesReceived (the expected reply and the closing
// message; lost and duplicated say what else came), commandsPerSecond
// beside ceilingPerSecond, p50Ms and p99Ms (send to closing message; the
// look-ups' and the refreshes' p50 apart as lookUpP50Ms and refreshP50Ms),
// frameP99Ms and frameMaxMs (the frame loop's step), rssStartMB,
// rssMiddleMB and rssEndMB (resident size before, halfway through and after
// the commands, after a warm-up), fuzzUnanswered, reconnects,
// reconnectFailures and reconnectSeconds, servesAfter (1 when the listener
// answers at the end), loadAverage (the machine's, over the last minute, at
// the end). A summary goes to standard error as well.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core.h"
#include "ipc/channel/nnglistener.h"
#include "ipc/channel/remoteaddress.h"
#include "ipc/channel/remotecommand.h"
#include "ipc/remotecommandfactory.h"
#include "support/rawnngpeer.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::RawNNGPeer;

constexpr int kWarmUp = 200;
// One command per 10-ms pass of the listener at best.
constexpr double kCeilingPerSecond = 100.0;
constexpr uint32_t kFuzzSeed = 20261218;
constexpr auto kFramePeriod = std::chrono::microseconds(11111);
const std::string kRefreshed = std::string("Refreshed project and presentation list.") + '\0';

double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double lastMinute = 0.0;
  loadavg >> lastMinute;
  return lastMinute;
}

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Progress on standard error: the whole run takes minutes.
void Phase(const char* name, Clock::time_point start) {
  std::fprintf(stderr, "%s: %.1f s\n", name, Ms(Clock::now() - start) / 1000.0);
}

// The render thread's share: the task manager's completions and main-thread
// jobs once per frame; records how long each step took.
class FrameLoop {
 public:
  FrameLoop() : m_thread([this] { Run(); }) {}
  ~FrameLoop() { Stop(); }
  // Ends the loop; the duration of every step it ran, in milliseconds.
  std::vector<double> Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_steps;
  }

 private:
  void Run() {
    auto next = Clock::now();
    while (!m_stop) {
      const auto start = Clock::now();
      TaskManager::GetInstance().Update();
      m_steps.push_back(Ms(Clock::now() - start));
      next += kFramePeriod;
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> m_stop{false};
  std::vector<double> m_steps;
  std::thread m_thread;
};

struct Tally {
  std::vector<double> latencies;
  // The same, by where the command is answered.
  std::vector<double> lookUpLatencies;   // on the listener's thread
  std::vector<double> refreshLatencies;  // on the render thread
  int replied = 0;  // the expected reply, then the closing message
  int lost = 0;
  int duplicated = 0;
};

// Sends command `i` and checks that exactly its reply and the closing
// message come back.
void RunOne(RawNNGPeer& peer, int i, Tally& tally) {
  const bool lookUp = i % 2 == 0;
  const std::string name = "bench" + std::to_string(i);
  const std::string expected = lookUp ? "No project named " + name + " was found." + '\0' : kRefreshed;
  const auto start = Clock::now();
  peer.SendCommand(static_cast<int32_t>(lookUp ? RemoteCommandType::OpenProject : RemoteCommandType::RefreshLists),
                   lookUp ? name : "");
  const std::vector<std::string> messages = peer.ReceiveUntilClosing();
  const double latency = Ms(Clock::now() - start);
  tally.latencies.push_back(latency);
  (lookUp ? tally.lookUpLatencies : tally.refreshLatencies).push_back(latency);
  if (messages.back() != RawNNGPeer::Closing()) {
    ++tally.lost;
  } else if (messages.size() != 2 || messages[0] != expected) {
    ++tally.duplicated;
  } else {
    ++tally.replied;
  }
}

// A hostile message: shorter than a command, an unknown type, or random
// argument bytes for a type that changes nothing outside the process.
std::vector<uint8_t> FuzzMessage(std::mt19937& random) {
  static const int32_t kHarmless[] = {0, 4, 7, 8, 11, 13, -1, 15, 99, INT32_MIN, INT32_MAX};
  std::uniform_int_distribution<int> length(0, 80);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<size_t> pick(0, std::size(kHarmless) - 1);
  std::vector<uint8_t> message;
  if (random() % 8 == 0) {
    message.assign(static_cast<size_t>(random() % 5), 0);
  } else {
    const uint32_t type = static_cast<uint32_t>(kHarmless[pick(random)]);
    message.assign(4 + static_cast<size_t>(length(random)), 0);
    for (size_t i = 0; i < 4; ++i) message[i] = static_cast<uint8_t>(type >> (8 * i));
  }
  for (size_t i = std::min<size_t>(4, message.size()); i < message.size(); ++i) {
    message[i] = static_cast<uint8_t>(byte(random));
  }
  return message;
}

struct CommandPhase {
  Tally tally;
  double seconds = 0.0;
  double residentStart = 0.0, residentMiddle = 0.0, residentEnd = 0.0;
};

CommandPhase RunCommands(RawNNGPeer& peer, int commands) {
  Tally warmUp;
  for (int i = 0; i < kWarmUp; ++i) RunOne(peer, i, warmUp);
  CommandPhase phase;
  phase.residentStart = ResidentMB();
  const auto start = Clock::now();
  for (int i = 0; i < commands; ++i) {
    if (i == commands / 2) phase.residentMiddle = ResidentMB();
    RunOne(peer, i, phase.tally);
  }
  phase.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  phase.residentEnd = ResidentMB();
  Phase("commands", start);
  return phase;
}

// The number of hostile messages that got no closing message.
int RunFuzz(RawNNGPeer& peer, int messages) {
  std::mt19937 random(kFuzzSeed);
  int unanswered = 0;
  const auto start = Clock::now();
  for (int i = 0; i < messages; ++i) {
    peer.Send(FuzzMessage(random));
    if (peer.ReceiveUntilClosing().back() != RawNNGPeer::Closing()) ++unanswered;
  }
  Phase("fuzz", start);
  return unanswered;
}

// Each reconnect dials as soon as the peer before has closed; the number
// that failed, and the phase's time in seconds.
std::pair<int, double> RunReconnects(const std::string& address, int reconnects) {
  int failures = 0;
  const auto start = Clock::now();
  for (int i = 0; i < reconnects; ++i) {
    RawNNGPeer again(address);
    Tally one;
    if (again.Dialed()) RunOne(again, i, one);
    if (one.replied != 1) ++failures;
  }
  Phase("reconnects", start);
  return {failures, std::chrono::duration<double>(Clock::now() - start).count()};
}

void BM_RemoteChannelLoad(benchmark::State& state) {
  testing_support::RedirectedUserFolders folders;
  testing_support::TempFolder runtime;
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  Core core;
  const std::string address = RemoteChannel::Address();
  const int commands = static_cast<int>(state.range(0));
  const int fuzzMessages = commands / 5;
  const int reconnects = commands / 10;
  for (auto _ : state) {
    NNGListener listener([&core](int32_t type) { return CreateRemoteCommand(type, &core); }, address,
                         std::chrono::seconds(10));
    FrameLoop frames;
    auto peer = std::make_unique<RawNNGPeer>(address);
    if (!listener.IsListening() || !peer->Dialed()) {
      state.SkipWithError("The channel could not be opened.");
      return;
    }
    const CommandPhase phase = RunCommands(*peer, commands);
    const int unanswered = RunFuzz(*peer, fuzzMessages);
    // The pair socket serves one peer: the reconnecting ones come after it.
    peer.reset();
    const auto [reconnectFailures, reconnectSeconds] = RunReconnects(address, reconnects);
    RawNNGPeer last(address);
    Tally closing;
    if (last.Dialed()) RunOne(last, 0, closing);
    const std::vector<double> steps = frames.Stop();

    const Tally& tally = phase.tally;
    const double rate = commands / phase.seconds;
    state.counters["sent"] = commands;
    state.counters["repliesReceived"] = tally.replied;
    state.counters["commandsPerSecond"] = rate;
    state.counters["ceilingPerSecond"] = kCeilingPerSecond;
    state.counters["p50Ms"] = Percentile(tally.latencies, 0.50);
    state.counters["p99Ms"] = Percentile(tally.latencies, 0.99);
    state.counters["lookUpP50Ms"] = Percentile(tally.lookUpLatencies, 0.50);
    state.counters["refreshP50Ms"] = Percentile(tally.refreshLatencies, 0.50);
    state.counters["lost"] = tally.lost;
    state.counters["duplicated"] = tally.duplicated;
    state.counters["frameP99Ms"] = Percentile(steps, 0.99);
    state.counters["frameMaxMs"] = steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end());
    state.counters["rssStartMB"] = phase.residentStart;
    state.counters["rssMiddleMB"] = phase.residentMiddle;
    state.counters["rssEndMB"] = phase.residentEnd;
    state.counters["fuzzUnanswered"] = unanswered;
    state.counters["reconnects"] = reconnects;
    state.counters["reconnectFailures"] = reconnectFailures;
    state.counters["reconnectSeconds"] = reconnectSeconds;
    state.counters["servesAfter"] = closing.replied;
    state.counters["loadAverage"] = LoadAverage();
    std::fprintf(stderr,
                 "%d commands sent, %d replies received (%d lost, %d duplicated); %.1f commands/s against a ceiling "
                 "of %.0f/s (%.0f%%); latency p50 %.1f ms, p99 %.1f ms (p50 %.1f ms answered on the listener's thread, "
                 "%.1f ms on the render thread)\n"
                 "resident %.1f / %.1f / %.1f MB (start / middle / end)\n"
                 "%d hostile messages, %d unanswered; %d reconnects in %.1f s, %d failed; serves after: %s\n"
                 "load average %.2f\n",
                 commands, tally.replied, tally.lost, tally.duplicated, rate, kCeilingPerSecond,
                 100.0 * rate / kCeilingPerSecond, Percentile(tally.latencies, 0.50),
                 Percentile(tally.latencies, 0.99), Percentile(tally.lookUpLatencies, 0.50),
                 Percentile(tally.refreshLatencies, 0.50), phase.residentStart, phase.residentMiddle, phase.residentEnd,
                 fuzzMessages, unanswered, reconnects, reconnectSeconds, reconnectFailures,
                 closing.replied == 1 ? "yes" : "no", LoadAverage());
  }
  TaskManager::GetInstance().WaitForAll();
}
BENCHMARK(BM_RemoteChannelLoad)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
