// The multiplayer client in a room with a fake session server: a separate
// Python program (tests/multiplayer/fakeserver.py) that builds and reads
// the datagrams byte by byte, over real sockets in this test's own network
// namespace.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayertestpackets.h"
#include "statesync/globalstaterecord.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

// POSIX has the program declare this itself; it is handed to posix_spawn so that the child gets
// the test's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using R = StateSync::GlobalStateRecord;

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Undoes Hex: "4a7a" gives the bytes 0x4a and 0x7a. An odd last digit is dropped, and a pair that
// does not start as a hex number makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Takes the first four bytes in the machine's own byte order. A payload too short for a type gives
// 0 instead of a read past its end.
uint32_t FirstRecordType(const Json::Value& event) {
  const std::vector<uint8_t> payload = FromHex(event["payload"].asString());
  uint32_t type = 0;
  if (payload.size() >= 4) std::memcpy(&type, payload.data(), 4);
  return type;
}

// Runs the server as a child process and speaks with it in JSON, one object a line: commands go to
// its standard input, and a reader thread collects the events from its standard output. The test
// takes events with WaitFor or looks through them with Events; m_mutex guards the list between the
// two threads.
class FakeServer {
 public:
  FakeServer() {
    int toChild[2];
    int fromChild[2];
    EXPECT_EQ(::pipe(toChild), 0);
    EXPECT_EQ(::pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The child must not keep the writing end of its own input, or it would not see that input end
    // when the test closes it.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const char* argv[] = {"/usr/bin/python3", "-I", VELQUOR_FAKE_SERVER, nullptr};
    EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_in = ::fdopen(toChild[1], "w");
    // The parent has just closed its copy of the child's writing end, so the reading ends when the
    // child exits; otherwise the join in the destructor would go on waiting.
    m_reader = std::thread([this, fd = fromChild[0]] { Read(fd); });
    EXPECT_TRUE(WaitFor([](const Json::Value& e) { return e["event"] == "ready"; }, 5s, [] {}));
  }
  ~FakeServer() {
    // The order matters: fclose flushes the command and ends the child's input, waitpid then reaps
    // the child, and the reader is joined last, after its pipe has ended. Destroying a thread that
    // was not joined would terminate the test program.
    std::fputs("{\"cmd\": \"quit\"}\n", m_in);
    std::fclose(m_in);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_reader.join();
  }

  void Send(const Json::Value& command) {
    Json::StreamWriterBuilder builder;
    // Without indentation the command stays on one line, whose newline marks its end. The flush
    // below is needed because a stream on a pipe is buffered and the command would otherwise wait
    // in this process.
    builder["indentation"] = "";
    std::fputs((Json::writeString(builder, command) + "\n").c_str(), m_in);
    std::fflush(m_in);
  }

  // The first event not yet taken that matches; `pump` runs between looks.
  bool WaitFor(const std::function<bool(const Json::Value&)>& match,
               std::chrono::milliseconds timeout, const std::function<void()>& pump,
               Json::Value* found = nullptr) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      {
        // Held for the search only, so the reader can add events while `pump` runs. `match` is
        // called under the lock and must not call WaitFor or Events, which would lock the same
        // mutex again.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = m_taken; i < m_events.size(); ++i) {
          if (!match(m_events[i])) continue;
          if (found) *found = m_events[i];
          // Events passed over before the match are given up with it: after a match at index 3 the
          // next search starts at 4. Waits therefore have to follow the order in which the events
          // arrive.
          m_taken = i + 1;
          return true;
        }
      }
      pump();
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // A copy of the whole history, including events WaitFor has already taken or passed over.
  std::vector<Json::Value> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }

 private:
  void Read(int fd) {
    FILE* out = ::fdopen(fd, "r");
    char line[1 << 16];
    std::string pending;
    // One call gives at most 65535 characters, so a longer line comes in pieces, which are joined
    // until the newline is there.
    while (std::fgets(line, sizeof line, out)) {
      pending += line;
      if (pending.empty() || pending.back() != '\n') continue;
      Json::Value event;
      std::istringstream text(pending);
      pending.clear();
      if (!Json::parseFromStream(Json::CharReaderBuilder(), text, &event, nullptr)) continue;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events.push_back(event);
    }
    std::fclose(out);
  }

  pid_t m_pid = 0;
  FILE* m_in = nullptr;
  std::thread m_reader;
  std::mutex m_mutex;
  std::vector<Json::Value> m_events;
  size_t m_taken = 0;
};

class MultiplayerRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    world_.ResetToDefaults();
    client_.SetEndpoints(MultiplayerClient::Endpoints());  // the defaults: port 80, 27028 + slot
    // The test of silence moves now_ by hand, in seconds, and so does not have to wait for real.
    client_.SetWallClock([this] { return now_; });
  }
  void TearDown() override {
    client_.Disconnect();
    client_.Deinit();
  }
  std::function<void()> Pump() {
    return [this] { client_.Update(0.01f); };
  }
  void Connect() {
    client_.Init();
    ServerInfo server;
    server.address = multiplayer_test::kServerAddress;
    server.name = "Room";
    client_.Connect(server, "");
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  // Declared before client_, so the server has reported ready before the client is built, and is
  // stopped only after the client is gone.
  FakeServer server_;
  StateSync::WorldState world_;
  MultiplayerClient client_{&world_};
  int64_t now_ = 2000000;
};

TEST_F(MultiplayerRoomTest, DiscoveryByBroadcastListsEachServerOnce) {
  client_.Init();
  client_.DiscoverLocalServers();
  Json::Value request;
  ASSERT_TRUE(server_.WaitFor([](const Json::Value& e) { return e["type"] == "e"; }, 3s, [] {},
                              &request));
  EXPECT_EQ(request["payload"].asString(), "") << "a discovery request is 34 bytes";
  for (const char* name : {"First", "Second"}) {
    Json::Value reply;
    reply["cmd"] = "serverinfo";
    reply["name"] = name;
    reply["code"] = "";
    reply["hash"] = "h";
    server_.Send(reply);
  }
  // Both replies get time to arrive before the single update after it. They come from the same
  // address, so the second must not add an entry or rename the first.
  std::this_thread::sleep_for(300ms);
  client_.Update(0.1f);
  const std::vector<ServerInfo> servers = client_.GetLocalServerList();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].name, "First");
  EXPECT_EQ(servers[0].address, multiplayer_test::kServerAddress);
}

TEST_F(MultiplayerRoomTest, AClientJoinsTakesItsSlotAppliesSnapshotsAndNoticesSilence) {
  Json::Value listen;
  listen["cmd"] = "listen";
  // The port of slot 3, 27028 + 3. The server has to listen before the snapshot gives the client
  // its slot, as the client then connects there.
  listen["port"] = 27031;
  server_.Send(listen);
  ASSERT_TRUE(server_.WaitFor([](const Json::Value& e) { return e["event"] == "listening"; }, 3s,
                              [] {}));
  Connect();
  Json::Value first;
  ASSERT_TRUE(server_.WaitFor([](const Json::Value& e) { return e["type"] == "h"; }, 3s, Pump(),
                              &first));
  EXPECT_EQ(FirstRecordType(first), 510u) << "the avatar records lead the first datagram";
  EXPECT_EQ(client_.GetUserId(), -1);

  StateSync::WorldState state;
  state.ResetToDefaults();
  state.SetField(R::ShaderVariant, int32_t{12});
  Json::Value snapshot;
  snapshot["cmd"] = "snapshot";
  snapshot["slot"] = 3;
  snapshot["id"] = 1;
  snapshot["base"] = 0;
  snapshot["seq"] = 1;
  snapshot["record"] = Hex(multiplayer_test::StateRecordOf(state));
  snapshot["buffer"] = Hex(multiplayer_test::BufferOf(state));
  const size_t message = 16 + 4 + R::kSize + 4 + multiplayer_test::BufferOf(state).size();
  // One fragment holds 1366 bytes and each further one 1358; adding 1357 rounds the division up. A
  // message of 1367 bytes makes 2 fragments, one of 2725 makes 3.
  const size_t fragments = 1 + (message - 1366 + 1357) / 1358;
  // With four fragments the order is 2, 0, 3, 1: the first to arrive is not the start of the
  // message, and the gap at 1 is filled last, so the client must put them together by their ids.
  Json::Value order(Json::arrayValue);
  order.append(2);
  order.append(0);
  for (size_t id = 3; id < fragments; ++id) order.append(static_cast<int>(id));
  order.append(1);
  snapshot["order"] = order;
  server_.Send(snapshot);
  ASSERT_TRUE(server_.WaitFor([](const Json::Value& e) { return e["event"] == "sent"; }, 3s, [] {}));
  ASSERT_TRUE(server_.WaitFor([](const Json::Value& e) { return e["event"] == "accept"; }, 5s,
                              Pump()))
      << "the slot's TCP port is 27028 + 3";
  EXPECT_EQ(client_.GetUserId(), 3);
  EXPECT_EQ(world_.GetField<int32_t>(R::ShaderVariant), 12);
  EXPECT_FALSE(client_.GetShowTCPWarning());
  Json::Value acked;
  ASSERT_TRUE(server_.WaitFor(
      [&](const Json::Value& e) { return e["type"] == "h" && e["ack"].asUInt() == fragments; },
      3s, Pump(), &acked))
      << "the completing fragment's sequence is acknowledged";

  // Silence: five seconds are tolerated, six end the session.
  now_ += 5;
  client_.Update(0.01f);
  EXPECT_EQ(client_.GetState(), MultiplayerClient::Connected);
  now_ += 1;
  client_.Update(0.01f);
  EXPECT_EQ(client_.GetState(), MultiplayerClient::Offline);
  EXPECT_TRUE(log_.Contains("C: Lost connection with Room (127.0.0.1)"));
}

TEST_F(MultiplayerRoomTest, ADisconnectedClientJoinsAgainAfterInit) {
  Connect();
  ASSERT_TRUE(server_.WaitFor([](const Json::Value& e) { return e["type"] == "h"; }, 3s, Pump()));
  client_.Disconnect();
  Connect();  // Init, then Connect, without Deinit in between
  EXPECT_TRUE(server_.WaitFor([](const Json::Value& e) { return e["type"] == "h"; }, 3s, Pump()))
      << "the stopped managers were replaced";
}

TEST_F(MultiplayerRoomTest, TheOldestUnacknowledgedDatagramIsResentByItsRetries) {
  Connect();
  multiplayer_test::Head marked;
  marked.type = 'h';
  // A number far above those the client reaches in 120 frames, so the datagram can be picked out
  // of the server's events.
  marked.sequence = 777777;
  // Two retries make three sendings, with the count going 2, 1, 0. The 120 frames are more than
  // three times the window of 33, which leaves time for a fourth sending to show up as well.
  marked.retries = 2;
  const std::vector<uint8_t> bytes = multiplayer_test::Datagram(marked, {});
  Network::Packet packet(bytes.data(), bytes.size());
  packet.SetEndpoint(80, multiplayer_test::kServerAddress);
  client_.PushUpdatePacket(packet);
  // Each frame sends one more datagram; past 33 unacknowledged ones the
  // oldest leaves the window and goes out again while its retries last.
  for (int frame = 0; frame < 120; ++frame) {
    client_.Update(0.01f);
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(300ms);
  std::vector<int> retries;
  for (const Json::Value& e : server_.Events()) {
    // Events that are not datagrams, such as "ready", have no "seq"; jsoncpp reads the missing
    // member as null and that as 0, so they are passed over.
    if (e["seq"].asUInt() == 777777) retries.push_back(e["retries"].asInt());
  }
  EXPECT_EQ(retries, (std::vector<int>{2, 1, 0}));
}

}  // namespace
