// A full room under a stranger's flood, over loopback in a network
// namespace of its own (run_isolated.sh): 31 raw members (fewer under the
// sanitizer), each speaking the wire as an engine does (its head every 20 ms, acknowledgements, delta
// snapshots taken apart), while one stranger sends as fast as it can:
// random bytes, records of an unknown type and joins with the wrong code.
// Every member sees every other member's head move on without a gap of
// 100 ms, and discovery is answered throughout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "multiplayer/bdelta.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayerwire.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "support/boundudpsocket.h"
#include "support/logcapture.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;
namespace W = MultiplayerWire;
using R = StateSync::GlobalStateRecord;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kStranger = 0x7F000009;
constexpr uint32_t kSeeker = 0x7F000007;
constexpr const char* kCode = "fl00dz";
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's build runs the server and its receive worker several
// times slower: a full room misses the server's own rate with no flood at
// all, and the system drops datagrams the worker has no time to read. There
// the room is smaller, the flood slower (still several times what the
// server's queue takes between two steps) and the bound on a freeze looser:
// its steps alone, on a busy machine, leave gaps of up to 70 ms without any
// flood, where a member's input lost to the flood leaves one of a second.
// The flood is paced to the processors the test has: on two, the sanitised
// worker, the room and the stranger's own thread cannot keep up with 40 k
// datagrams a second, and the system drops discovery's along with the rest
// (of 16 runs on two, 4 missed two or more at 40 k, one at 20 k). 10 k a second a
// processor, 200 a server step, is still more than the stranger's share of
// the queue (256) every two steps.
constexpr int kMembers = 8;
constexpr float kLongestFreezeMs = 250.0f;
int FloodPerSecond() {
  cpu_set_t processors;
  const int count = sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 4;
  return 10000 * std::min(count, 4);
}
#else
constexpr int kMembers = 31;
constexpr float kLongestFreezeMs = 100.0f;
int FloodPerSecond() { return 0; }  // as fast as the stranger can
#endif

void SendToServer(int fd, const std::vector<uint8_t>& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(W::kServerUDPPort);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  const auto* b = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), b, b + 4);
}

uint32_t U32At(const uint8_t* bytes) {
  uint32_t value = 0;
  std::memcpy(&value, bytes, 4);
  return value;
}

std::vector<uint8_t> Datagram(uint8_t type, const std::vector<uint8_t>& payload, uint32_t sequence = 0,
                              uint32_t ack = 0, uint32_t ackBitfield = 0) {
  std::vector<uint8_t> bytes(W::kHeadBytes + payload.size());
  UDPPacketHeader header;
  header.type = type;
  header.sequence = sequence;
  header.ack = ack;
  header.ackBitfield = ackBitfield;
  header.groupSize = 1;
  ConstructPacketBody(bytes, header);
  std::copy(payload.begin(), payload.end(), bytes.begin() + W::kHeadBytes);
  return bytes;
}

std::vector<uint8_t> JoinRecord(const std::string& code) {
  std::vector<uint8_t> record;
  PutU32(record, IStateProcessor::RoomAccessCode);
  PutU32(record, static_cast<uint32_t>(code.size()));
  record.insert(record.end(), code.begin(), code.end());
  return record;
}

// A head transform whose every float is `value`.
std::vector<uint8_t> HeadRecord(uint32_t slot, float value) {
  std::vector<uint8_t> record;
  PutU32(record, IStateProcessor::HeadTransform);
  PutU32(record, slot);
  for (int i = 0; i < 16; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(record, bits);
  }
  return record;
}

// Milliseconds since the test began, as the members stamp their heads.
class TestClock {
 public:
  float Now() const { return std::chrono::duration<float, std::milli>(Clock::now() - m_start).count(); }

 private:
  Clock::time_point m_start = Clock::now();
};

// One member: its head every 20 ms stamped with the time it was sent, the
// snapshots put together, their records patched from the bases the member
// acknowledged, and for every other slot the longest gap between two
// successive heads it saw (in the senders' own stamps).
class RawMember {
 public:
  explicit RawMember(const TestClock& clock) : m_clock(clock), m_fd(testing_support::BoundUdpSocket(kLoopback)) {}
  ~RawMember() {
    Stop();
    ::close(m_fd);
  }
  void Start() {
    m_thread = std::thread([this] { Run(); });
  }
  void Stop() {
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
  }
  uint32_t Slot() const { return m_slot.load(); }
  // From now on the gaps count.
  void Measure() { m_measuring = true; }
  // The longest gap of any other member's head, and that member's slot.
  std::pair<float, uint32_t> LongestGap() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::pair<float, uint32_t> longest{0.0f, 0};
    for (const auto& [slot, gap] : m_longest) longest = std::max(longest, std::make_pair(gap, slot));
    return longest;
  }
  size_t MembersSeen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen.size();
  }

 private:
  void Run() {
    auto due = Clock::now();
    while (m_running) {
      if (Clock::now() >= due) {
        SendHead();
        due += 20ms;
      }
      Receive(due);
    }
  }
  void SendHead() {
    const uint32_t slot = m_slot.load();
    const std::vector<uint8_t> payload = slot == 0 ? JoinRecord(kCode) : HeadRecord(slot, m_clock.Now());
    SendToServer(m_fd, Datagram(W::kRecords, payload, ++m_sequence, m_highest, W::AckBitfield(m_highest, m_received)));
  }
  void Receive(Clock::time_point until) {
    const int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    pollfd ready{m_fd, POLLIN, 0};
    if (::poll(&ready, 1, std::max(wait, 0)) != 1) return;
    uint8_t bytes[2048];
    for (ssize_t size; (size = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) Take(bytes, static_cast<size_t>(size));
  }
  void Take(const uint8_t* bytes, size_t size) {
    UDPPacketHeader header;
    if (!W::ReadHead(bytes, size, header) || header.type != W::kSnapshot || size < W::kSnapshotFragmentStart) return;
    if (header.sequence > m_highest || m_received.empty()) m_highest = header.sequence;
    m_received.push_back(header.sequence);
    while (m_received.size() > W::kAckWindow) m_received.pop_front();
    const uint32_t id = U32At(bytes + W::kHeadBytes + 4);
    std::map<uint16_t, std::vector<uint8_t>>& group = m_groups[id];
    group[header.groupID].assign(bytes, bytes + size);
    if (group.size() != header.groupSize) return;
    std::vector<uint8_t> message;
    for (const auto& [index, fragment] : group) {
      const size_t from = index == 0 ? W::kHeadBytes : W::kSnapshotFragmentStart;
      message.insert(message.end(), fragment.begin() + static_cast<long>(from), fragment.end());
    }
    m_groups.erase(m_groups.begin(), m_groups.upper_bound(id));
    TakeSnapshot(message);
  }
  void TakeSnapshot(const std::vector<uint8_t>& message) {
    if (message.size() < 16) return;
    m_slot = U32At(message.data());
    const uint32_t id = U32At(message.data() + 4);
    const uint32_t base = U32At(message.data() + 8);
    const uint32_t length = U32At(message.data() + 12);
    if (message.size() < 16 + static_cast<size_t>(length)) return;
    std::vector<uint8_t> record(message.begin() + 16, message.begin() + 16 + length);
    if (base != 0) {
      const auto old = m_records.find(base);
      if (old == m_records.end()) return;
      void* patched = nullptr;
      uint64_t patchedSize = 0;
      if (bdelta_apply(old->second.data(), old->second.size(), record.data(), record.size(), &patched, &patchedSize) !=
          BDeltaOk)
        return;
      record.assign(static_cast<uint8_t*>(patched), static_cast<uint8_t*>(patched) + patchedSize);
      std::free(patched);
    }
    if (record.size() < R::kSize) return;
    m_records[id] = record;
    while (m_records.size() > 40) m_records.erase(m_records.begin());
    Look(record);
  }
  void Look(const std::vector<uint8_t>& record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t slot = 1; slot <= kMembers; ++slot) {
      if (slot == m_slot) continue;
      float head = 0.0f;
      std::memcpy(&head, record.data() + R::HeadTransform + slot * R::kMat4Bytes, 4);
      if (head <= 0.0f) continue;
      float& last = m_seen[slot];
      if (head <= last) continue;
      if (m_measuring && last > 0.0f) m_longest[slot] = std::max(m_longest[slot], head - last);
      last = head;
    }
  }

  const TestClock& m_clock;
  const int m_fd;
  std::thread m_thread;
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_measuring{false};
  std::atomic<uint32_t> m_slot{0};
  uint32_t m_sequence = 0;
  uint32_t m_highest = 0;
  std::deque<uint32_t> m_received;
  std::map<uint32_t, std::map<uint16_t, std::vector<uint8_t>>> m_groups;
  std::map<uint32_t, std::vector<uint8_t>> m_records;
  mutable std::mutex m_mutex;
  std::map<uint32_t, float> m_seen;
  std::map<uint32_t, float> m_longest;
};

// The stranger's three kinds of datagram, taken in turn.
std::vector<std::vector<uint8_t>> FloodDatagrams() {
  std::mt19937 random(7);
  std::vector<uint8_t> noise(W::kDatagramBytes);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> unknown;
  while (unknown.size() + 8 <= W::kPayloadBytes) PutU32(unknown, 0xDEAD);
  std::vector<uint8_t> wrongCode = JoinRecord("zzzzzz");
  return {noise, Datagram(W::kRecords, unknown, 1), Datagram(W::kRecords, wrongCode, 1)};
}

TEST(SessionFloodTest, AFullRoomKeepsEveryHeadMovingAndDiscoveryAnsweredUnderAStrangersFlood) {
  testing_support::LogCapture log;
  MultiplayerServer server;
  server.SetEndpoints({W::kServerUDPPort, W::kServerTCPBasePort, ""});
  server.SetAccessCode(kCode);
  server.Run("Flooded");
  const TestClock clock;
  std::vector<std::unique_ptr<RawMember>> members;
  for (int i = 0; i < kMembers; ++i) members.push_back(std::make_unique<RawMember>(clock));
  for (auto& member : members) member->Start();
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    return std::all_of(members.begin(), members.end(),
                       [](const auto& m) { return m->MembersSeen() == static_cast<size_t>(kMembers - 1); });
  }, 20s, "every member seeing all the others"));

  std::atomic<bool> flooding{true};
  std::atomic<uint64_t> sent{0};
  std::thread stranger([&] {
    const int fd = testing_support::BoundUdpSocket(kStranger);
    const std::vector<std::vector<uint8_t>> datagrams = FloodDatagrams();
    const int perSecond = FloodPerSecond();
    const auto begin = Clock::now();
    for (size_t i = 0; flooding; ++i, ++sent) {
      SendToServer(fd, datagrams[i % datagrams.size()]);
      if (perSecond > 0 && i % 64 == 0) std::this_thread::sleep_until(begin + i * 1s / perSecond);
    }
    ::close(fd);
  });
  std::this_thread::sleep_for(300ms);  // the flood at its full rate
  for (auto& member : members) member->Measure();
  const int seeker = testing_support::BoundUdpSocket(kSeeker);
  int asked = 0;
  int answered = 0;
  const auto floodStart = Clock::now();
  while (Clock::now() - floodStart < 3s) {
    SendToServer(seeker, Datagram(W::kDiscover, {}));
    ++asked;
    // A seeker waits a second for the server's answer; an answer that came
    // later would be read as the next request's.
    pollfd ready{seeker, POLLIN, 0};
    uint8_t reply[2048];
    if (::poll(&ready, 1, 1000) == 1 && ::recv(seeker, reply, sizeof reply, 0) > 0 && reply[W::kRetriesOffset - 1] == W::kServerInfo)
      ++answered;
    std::this_thread::sleep_for(50ms);
  }
  const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count() + 0.3;
  flooding = false;
  stranger.join();
  ::close(seeker);
  for (auto& member : members) member->Stop();

  float longest = 0.0f;
  for (const auto& member : members) {
    const auto [gap, slot] = member->LongestGap();
    EXPECT_LT(gap, kLongestFreezeMs) << "member " << member->Slot() << " saw member " << slot << " frozen";
    longest = std::max(longest, gap);
  }
  std::printf("flood of %.0f datagrams/s: longest freeze of a member's head %.0f ms; discovery %d of %d answered\n",
              sent / floodSeconds, longest, answered, asked);
  EXPECT_GE(answered, asked - 1);
  server.Stop();
}

}  // namespace
