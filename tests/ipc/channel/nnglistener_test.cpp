// The channel on the wire: a raw nng pair client sends command messages and
// reads the listener's messages byte for byte; the dialer prints what it
// receives. Each test has its own runtime folder, so its own socket.
#include "ipc/channel/nnglistener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ipc/channel/nngdialer.h"
#include "ipc/channel/remoteaddress.h"
#include "ipc/channel/remotecommand.h"
#include "support/logcapture.h"
#include "support/rawnngpeer.h"
#include "support/scopedenvironment.h"
#include "support/tempfolder.h"

using testing::ElementsAre;

namespace {

class WireCommand;
// The command that took "hold", until the test takes it.
std::mutex g_heldMutex;
std::shared_ptr<WireCommand> g_held;

// Replies as its argument says: "3" three replies, "throw" an exception,
// "never" never finishes, "pause" takes 100 ms, "hold" waits for the test to finish it; anything
// else echoes the argument's length.
class WireCommand : public RemoteCommand {
 public:
  WireCommand() : RemoteCommand(nullptr) {}
  void Execute(const char* data, size_t count) override {
    const std::string text = ArgumentText(data, count);
    if (text == "throw") throw std::invalid_argument("stoi");
    if (text == "never") return;
    if (text == "pause") {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return FinishWith("paused");
    }
    if (text == "hold") {
      std::lock_guard<std::mutex> lock(g_heldMutex);
      g_held = std::static_pointer_cast<WireCommand>(shared_from_this());
      return;
    }
    if (text == "3") {
      for (const char* reply : {"first", "second", "third"}) PushReply(reply);
      return Finish();
    }
    FinishWith("length " + std::to_string(text.size()));
  }
  void Release(const std::string& reply) { FinishWith(reply); }
};

// The held command once the listener has run it; null after five seconds.
std::shared_ptr<WireCommand> TakeHeldCommand() {
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(g_heldMutex);
      if (g_held) return std::move(g_held);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

std::shared_ptr<RemoteCommand> MakeWireCommand(int32_t type) {
  return type == 7 ? std::make_shared<WireCommand>() : nullptr;
}

// The raw client, every send checked.
class RawPeer : public testing_support::RawNNGPeer {
 public:
  using RawNNGPeer::RawNNGPeer;
  void Send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(RawNNGPeer::Send(bytes)); }
  void SendCommand(int32_t type, const std::string& text) { ASSERT_TRUE(RawNNGPeer::SendCommand(type, text)); }
};

std::string Z(const std::string& text) { return text + std::string(1, '\0'); }
const std::string kClosing("\t\0", 2);
constexpr const char* kSetpriv = "/usr/bin/setpriv";

class NNGListenerTest : public testing::Test {
 protected:
  // A new peer's command is answered within `wait`.
  void ExpectServedWithin(std::chrono::steady_clock::duration wait) {
    const auto start = std::chrono::steady_clock::now();
    RawPeer next(m_address);
    ASSERT_TRUE(next.Dialed());
    next.SendCommand(7, "ab");
    EXPECT_THAT(next.ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
    EXPECT_LT(std::chrono::steady_clock::now() - start, wait);
  }
  void SetUp() override {
    m_address = RemoteChannel::Address();
    ASSERT_FALSE(m_address.empty());
  }
  std::unique_ptr<NNGListener> Listen(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return std::make_unique<NNGListener>(MakeWireCommand, m_address, timeout);
  }

  testing_support::TempFolder m_runtime;
  testing_support::ScopedEnvironmentVariable m_runtimeVariable{"XDG_RUNTIME_DIR", m_runtime.Path().c_str()};
  std::string m_address;
};


TEST_F(NNGListenerTest, RepliesGoOutInOrderThenTheClosingMessage) {
  auto listener = Listen();
  ASSERT_TRUE(listener->IsListening());
  RawPeer peer(m_address);
  ASSERT_TRUE(peer.Dialed());
  peer.SendCommand(7, "3");
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("first"), Z("second"), Z("third"), kClosing));
  // An empty text is five bytes on the wire and an empty argument.
  peer.SendCommand(7, "");
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("length 0"), kClosing));
}

TEST_F(NNGListenerTest, UnknownTypesShortMessagesAndExceptionsAreAnsweredAndServedOn) {
  auto listener = Listen();
  RawPeer peer(m_address);
  ASSERT_TRUE(peer.Dialed());
  for (int32_t type : {15, -1}) {
    peer.SendCommand(type, "x");
    EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("Unknown command."), kClosing)) << type;
  }
  peer.Send({7, 0, 0, 0});
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("Unknown command."), kClosing));
  peer.SendCommand(7, "throw");
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("Invalid argument."), kClosing));
  // A raw message without its NUL keeps every byte of its argument.
  peer.Send({7, 0, 0, 0, 'a', 'b'});
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
}

TEST_F(NNGListenerTest, ACommandThatNeverFinishesIsClosedAtTheTimeOut) {
  auto listener = Listen(std::chrono::milliseconds(200));
  RawPeer peer(m_address);
  ASSERT_TRUE(peer.Dialed());
  peer.SendCommand(7, "never");
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z(NNGListener::kTimedOut), kClosing));
  peer.SendCommand(7, "ok");
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
}

TEST_F(NNGListenerTest, TheSocketIsTheUsersAlone) {
  auto listener = Listen();
  ASSERT_TRUE(listener->IsListening());
  const std::string path = m_address.substr(std::string("ipc://").size());
  struct stat socketStatus {}, folderStatus {};
  ASSERT_EQ(::stat(path.c_str(), &socketStatus), 0);
  ASSERT_EQ(::stat((m_runtime.Path() / "velquor").c_str(), &folderStatus), 0);
  EXPECT_EQ(socketStatus.st_mode & 0777, 0600u);
  EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);
}

// Run by the test below as another user: a peer of another user must get
// nothing back, its pipe closed by the listener.
TEST(NNGListenerPeerTest, APeerOfAnotherUserGetsNoReply) {
  const char* address = std::getenv("VELQUOR_DIAL_AS_OTHER_USER");
  if (address == nullptr) GTEST_SKIP() << "run as another user by TheListenerRefusesPeersOfOtherUsers";
  testing_support::RawNNGPeer peer(address);
  // The listener may close the pipe before the dial returns, and then the
  // dial fails: refused all the same. That the peer reached the listener at
  // all, through the files opened to every user, the caller tells by the log.
  if (!peer.Dialed()) return;
  peer.SendCommand(7, "ab");
  EXPECT_EQ(peer.ReceiveUntilClosing(), std::vector<std::string>{"<time-out>"});
}

TEST_F(NNGListenerTest, TheListenerRefusesPeersOfOtherUsers) {
  if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "another user needs root and setpriv";
  auto listener = Listen();
  // Only the peer check is left: the folder and the socket opened to all.
  const std::string path = m_address.substr(std::string("ipc://").size());
  ASSERT_EQ(::chmod((m_runtime.Path() / "velquor").c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  testing_support::LogCapture log;
  // The child runs the one test it is named: the shard variables of a
  // sharded run would leave it a share of that one test, perhaps none. Its
  // own temporary folders go where that user may write. Its leak check is
  // off: when the listener closes the pipe before the child's command goes
  // out, libnng keeps the queued message past the socket's close, which is
  // the library's, not what this test asks.
  const std::string command = "/usr/bin/env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX "
                              "VELQUOR_DIAL_AS_OTHER_USER='" + m_address + "' "
                              "TMPDIR=/tmp ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 " +
                              std::string(kSetpriv) +
                              " --reuid=65534 --regid=65534 --clear-groups /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=NNGListenerPeerTest.APeerOfAnotherUserGetsNoReply >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(log.Contains("Refused a remote command peer of user 65534.")) << log.Text();
  RawPeer peer(m_address);
  peer.SendCommand(7, "ab");
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
}

TEST_F(NNGListenerTest, ASecondListenerReportsTheBusyAddressAndDoesNotBlock) {
  auto first = Listen();
  testing_support::LogCapture log;
  auto second = Listen();
  EXPECT_FALSE(second->IsListening());
  EXPECT_TRUE(log.Contains("Failed to begin listening on NNG socket."));
  second.reset();
  RawPeer peer(m_address);
  peer.SendCommand(7, "ab");
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
}

TEST_F(NNGListenerTest, TheDialerPrintsEachReplyUntilTheClosingMessage) {
  NNGDialer early;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(early.Connect());
  EXPECT_EQ(early.SendMessageNNG(7, "3"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Attempting to connect to Velquor, please wait...\nERROR: Cannot send message from invalid dialer.\n");

  auto listener = Listen();
  NNGDialer dialer;
  ASSERT_TRUE(dialer.Connect());
  testing::internal::CaptureStdout();
  EXPECT_EQ(dialer.SendMessageNNG(7, "3"), 0);
  const char raw[] = {7, 0, 0, 0, 'x', 'y', 0};
  EXPECT_EQ(dialer.SendMessageNNG(raw, sizeof raw), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\nsecond\nthird\nlength 2\n");
}

// An engine that goes without closing the command (it ended, or dropped
// the peer): the dialer says so and gives up instead of waiting for ever.
TEST_F(NNGListenerTest, TheDialerSaysSoWhenTheEngineLeavesBeforeClosingTheCommand) {
  nng_socket engine = NNG_SOCKET_INITIALIZER;
  ASSERT_EQ(nng_pair0_open(&engine), 0);
  ASSERT_EQ(nng_listen(engine, m_address.c_str(), nullptr, 0), 0);
  nng_socket_set_ms(engine, NNG_OPT_RECVTIMEO, 5000);
  NNGDialer dialer;
  ASSERT_TRUE(dialer.Connect());
  testing::internal::CaptureStdout();
  auto sent = std::async(std::launch::async, [&dialer] { return dialer.SendMessageNNG(7, "3"); });
  char* received = nullptr;
  size_t size = 0;
  ASSERT_EQ(nng_recv(engine, &received, &size, NNG_FLAG_ALLOC), 0);
  nng_free(received, size);
  ASSERT_EQ(nng_send(engine, const_cast<char*>("first"), 6, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  nng_close(engine);
  // Before, the dialer waited here for ever.
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(sent.get(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("first\n") + NNGDialer::kEngineLeft);
}

// A user's process that reconnects at once, as a script run in a loop does:
// the listener may not yet have seen the last peer go when the next dials.
TEST_F(NNGListenerTest, QuickReconnectsAreAllServed) {
  auto listener = Listen();
  for (int i = 0; i < 200; ++i) {
    RawPeer peer(m_address);
    ASSERT_TRUE(peer.Dialed());
    peer.SendCommand(i % 3 == 0 ? 99 : 7, std::string(static_cast<size_t>(i), 'q'));
    const std::string expected = i % 3 == 0 ? "Unknown command." : "length " + std::to_string(i);
    ASSERT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z(expected), kClosing)) << i;
  }
  RawPeer last(m_address);
  last.SendCommand(7, "3");
  EXPECT_THAT(last.ReceiveUntilClosing(), ElementsAre(Z("first"), Z("second"), Z("third"), kClosing));
}

TEST_F(NNGListenerTest, APeerDialingWhileAnotherIsConnectedIsServedOnceThatOneLeaves) {
  auto listener = Listen();
  auto first = std::make_unique<RawPeer>(m_address);
  first->SendCommand(7, "ab");
  ASSERT_THAT(first->ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
  RawPeer second(m_address);
  ASSERT_TRUE(second.Dialed());
  second.SendCommand(7, "3");
  // The connected peer keeps the channel meanwhile, its replies its own.
  first->SendCommand(7, "x");
  EXPECT_THAT(first->ReceiveUntilClosing(), ElementsAre(Z("length 1"), kClosing));
  first.reset();
  EXPECT_THAT(second.ReceiveUntilClosing(), ElementsAre(Z("first"), Z("second"), Z("third"), kClosing));
}

TEST_F(NNGListenerTest, APeerThatStaysConnectedKeepsTheChannel) {
  auto listener = Listen();
  RawPeer first(m_address);
  first.SendCommand(7, "ab");
  ASSERT_THAT(first.ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
  testing_support::LogCapture log;
  RawPeer second(m_address);
  std::this_thread::sleep_for(std::chrono::milliseconds(NNGListener::kPeerHandOverTimeoutMs + 300));
  EXPECT_TRUE(log.Contains("Another remote command peer is connected: the new one was turned away.")) << log.Text();
  first.SendCommand(7, "x");
  EXPECT_THAT(first.ReceiveUntilClosing(), ElementsAre(Z("length 1"), kClosing));
}

TEST_F(NNGListenerTest, RepliesOfAPeerThatLeftNeverReachTheNextPeer) {
  auto listener = Listen();
  std::shared_ptr<WireCommand> held;
  {
    RawPeer first(m_address);
    first.SendCommand(7, "hold");
    held = TakeHeldCommand();
    ASSERT_NE(held, nullptr);
  }
  RawPeer next(m_address);
  ASSERT_TRUE(next.Dialed());
  next.SendCommand(7, "ab");
  // The next peer is taken before the held command answers.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  held->Release("late");
  EXPECT_THAT(next.ReceiveUntilClosing(), ElementsAre(Z("length 2"), kClosing));
}

// A peer that sends 60 commands at once while it reads: a share of them
// runs, the rest are refused in their turn, each with its one reply and
// the closing message, so the peer has every answer well before the 6 s
// the 60 would take. A peer that leaves with commands waiting costs the
// next peer nothing.
TEST_F(NNGListenerTest, APeersBacklogIsBoundedAndNeverHoldsUpTheNextPeer) {
  auto listener = Listen();
  enum class Peer { kReads, kLeaves };
  for (const Peer kind : {Peer::kReads, Peer::kLeaves}) {
    const int commands = kind == Peer::kReads ? 60 : 40;
    SCOPED_TRACE(commands);
    testing_support::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    {
      RawPeer flooder(m_address);
      ASSERT_TRUE(flooder.Dialed());
      std::vector<std::vector<std::string>> answers;
      std::thread reader;
      if (kind == Peer::kReads) {
        reader = std::thread([&] {
          for (int i = 0; i < commands; ++i) answers.push_back(flooder.ReceiveUntilClosing());
        });
      }
      for (int i = 0; i < commands; ++i) flooder.SendCommand(7, "pause");
      if (reader.joinable()) reader.join();
      if (kind == Peer::kReads) {
        int paused = 0;
        int refused = 0;
        for (const std::vector<std::string>& answer : answers) {
          ASSERT_EQ(answer.size(), 2u);
          ASSERT_EQ(answer[1], kClosing);
          paused += answer[0] == Z("paused") ? 1 : 0;
          refused += answer[0] == Z(NNGListener::kQueueFull) ? 1 : 0;
        }
        EXPECT_EQ(paused + refused, commands);
        EXPECT_LE(paused, static_cast<int>(NNGListener::kMaxWaitingCommands) + 8);
        EXPECT_TRUE(log.Contains("commands waiting: the next are refused")) << log.Text();
      }
    }
    ExpectServedWithin(std::chrono::seconds(5) - (std::chrono::steady_clock::now() - start));
  }
}

}  // namespace
