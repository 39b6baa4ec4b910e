// The channel on the wire: a raw nng pair client sends command messages and
// reads the listener's messages byte for byte; the dialer prints what it
// receives. Each test has its own runtime folder, so its own socket.
#include "ipc/nnglistener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ipc/nngdialer.h"
#include "ipc/remoteaddress.h"
#include "ipc/remotecommand.h"
#include "support/logcapture.h"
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

class RawPeer {
 public:
  explicit RawPeer(const std::string& address) {
    EXPECT_EQ(nng_pair0_open(&m_socket), 0);
    EXPECT_EQ(nng_socket_set_ms(m_socket, NNG_OPT_RECVTIMEO, 5000), 0);
    EXPECT_EQ(nng_socket_set_ms(m_socket, NNG_OPT_SENDTIMEO, 5000), 0);
    m_dialed = nng_dial(m_socket, address.c_str(), nullptr, 0) == 0;
  }
  ~RawPeer() { nng_close(m_socket); }
  bool Dialed() const { return m_dialed; }
  void Send(std::vector<uint8_t> bytes) { ASSERT_EQ(nng_send(m_socket, bytes.data(), bytes.size(), 0), 0); }
  void SendCommand(int32_t type, const std::string& text) {
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(type) >> (8 * i));
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    Send(bytes);
  }
  // Every message up to and including the closing one, as raw bytes.
  std::vector<std::string> ReceiveUntilClosing() {
    std::vector<std::string> messages;
    for (;;) {
      void* buffer = nullptr;
      size_t size = 0;
      if (nng_recv(m_socket, &buffer, &size, NNG_FLAG_ALLOC) != 0) {
        messages.push_back("<time-out>");
        return messages;
      }
      messages.emplace_back(static_cast<char*>(buffer), size);
      nng_free(buffer, size);
      if (messages.back() == std::string("\t\0", 2)) return messages;
    }
  }

 private:
  nng_socket m_socket = NNG_SOCKET_INITIALIZER;
  bool m_dialed = false;
};

std::string Z(const std::string& text) { return text + std::string(1, '\0'); }
const std::string kClosing("\t\0", 2);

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
