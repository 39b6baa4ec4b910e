// The channel on the wire: a raw nng pair client sends command messages and
// reads the listener's messages byte for byte; the dialer prints what it
// receives. Each test has its own runtime folder, so its own socket.
#include "ipc/nnglistener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ipc/nngdialer.h"
#include "ipc/remoteaddress.h"
#include "ipc/remotecommand.h"
#include "support/logcapture.h"
#include "support/rawnngpeer.h"
#include "support/tempfolder.h"

using testing::ElementsAre;

namespace {

// Replies as its argument says: "3" three replies, "throw" an exception,
// "never" never finishes; anything else echoes the argument's length.
class WireCommand : public RemoteCommand {
 public:
  WireCommand() : RemoteCommand(nullptr) {}
  void Execute(const char* data, size_t count) override {
    const std::string text = ArgumentText(data, count);
    if (text == "throw") throw std::invalid_argument("stoi");
    if (text == "never") return;
    if (text == "3") {
      for (const char* reply : {"first", "second", "third"}) PushReply(reply);
      return Finish();
    }
    FinishWith("length " + std::to_string(text.size()));
  }
};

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
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
    m_address = RemoteChannel::Address();
    ASSERT_FALSE(m_address.empty());
  }
  std::unique_ptr<NNGListener> Listen(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return std::make_unique<NNGListener>(MakeWireCommand, m_address, timeout);
  }

  testing_support::TempFolder m_runtime;
  std::string m_address;
};

}  // namespace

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
  // A raw message without its NUL loses the argument's last byte.
  peer.Send({7, 0, 0, 0, 'a', 'b'});
  EXPECT_THAT(peer.ReceiveUntilClosing(), ElementsAre(Z("length 1"), kClosing));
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
  ASSERT_TRUE(peer.Dialed()) << "the files were opened to every user";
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
  setenv("VELQUOR_DIAL_AS_OTHER_USER", m_address.c_str(), 1);
  // The child's own temporary folders go where that user may write.
  const std::string command = "TMPDIR=/tmp " + std::string(kSetpriv) +
                              " --reuid=65534 --regid=65534 --clear-groups /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=NNGListenerPeerTest.APeerOfAnotherUserGetsNoReply >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  unsetenv("VELQUOR_DIAL_AS_OTHER_USER");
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

TEST_F(NNGListenerTest, ManyCommandsAndReconnectsLeaveTheListenerServing) {
  auto listener = Listen();
  for (int i = 0; i < 200; ++i) {
    {
      RawPeer peer(m_address);
      ASSERT_TRUE(peer.Dialed());
      peer.SendCommand(i % 3 == 0 ? 99 : 7, std::string(static_cast<size_t>(i), 'q'));
      ASSERT_EQ(peer.ReceiveUntilClosing().back(), kClosing) << i;
    }
    // A pair socket takes one peer: a peer dialing before the listener has
    // seen the last one go is turned away, its message with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
