// Launch links through the real "dde" socket in the test's own runtime
// folder, acted on against the loopback room directory (the HTTPS fixture).
#include "online/ddehandler/ddehandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>

#include "audio/audiorecorder.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "ipc/channel/remoteaddress.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "online/urltext.h"
#include "online/webservicetestutil.h"
#include "statesync/stateprocessorregister.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

using testing::ElementsAre;

// Starts the test program again under another user id in ALaunchFromAnotherUserIsRefused, which is
// skipped when this tool cannot be executed.
constexpr const char* kSetprivTool = "/usr/bin/setpriv";

// Plays the host: keeps each link handed over, in order, so that a test can see both what arrived
// and how often.
struct LinkRecorder : CSharpCallback {
  void PerformVoidCallbackStringArg(const std::string& value) override { links.push_back(value); }
  std::vector<std::string> links;
};

// Joins title and text, as in "Invalid Access Code: Could not find ...", so that one comparison
// covers both along with the number and order of the boxes.
std::vector<std::string> BoxLines(const testing_support::MessageBoxRecorder& boxes) {
  std::vector<std::string> lines;
  for (const testing_support::RecordedBox& box : boxes.Boxes()) lines.push_back(box.title + ": " + box.text);
  return lines;
}

// Gives each test redirected folders, fresh settings and recorded message boxes, and points the
// room directory at the fixture. Sending a text only leaves it with the handler; the two CheckFor
// calls act on it, so tests send first and then check.
class DDEHandlerTest : public testing_support::FixtureServerTest {
 protected:
  void SetUp() override {
    FixtureServerTest::SetUp();
    ConfigManager::SetStringVariable("roomDirectoryBase", Server().Base());
  }
  // Sends every text and expects each to be acknowledged.
  static void Send(std::initializer_list<const char*> texts) {
    // Each text is acknowledged before the next is sent, so they arrive in the order given. The
    // tests depend on that where a later text replaces an earlier one or is dropped.
    for (const char* text : texts) EXPECT_TRUE(DDEHandler::SendLaunchCommand(text)) << text;
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::MessageBoxRecorder m_boxes;
};

TEST_F(DDEHandlerTest, LaunchTextsThroughTheSocketAreSortedAndActedOnByTheChecks) {
  // No core is passed in. The only room code acted on in this test is unknown to the directory, so
  // the launch ends in a message box and not in a join.
  DDEHandler handler(nullptr);
  EXPECT_FALSE(DDEHandler::SendLaunchCommand("a:b:zzz999")) << "nothing listens before Init";
  testing_support::LogCapture log;
  handler.Init();
  ASSERT_TRUE(handler.IsListening());
  const std::string socket = RemoteChannel::SocketAddress("dde").substr(std::string("ipc://").size());
  struct stat status {};
  ASSERT_EQ(::stat(socket.c_str(), &status), 0);
  // The mask drops the file type bits. What remains has to be read and write for the owner and
  // nothing for anyone else.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // Five parts and two parts are not launches; the last three-part text
  // replaces the one before; the first link waits, the second is dropped.
  Send({"a::b::zzz998", "a:b", "a:b:zzz997", "a:b:zzz999", "x::kelvarn::y", "x::kelvarn::z"});
  EXPECT_TRUE(log.Contains("connecting to DDE"));
  handler.CheckForPrivateServerLaunch();
  // The second check shows that the first one used up the waiting code: only one box is expected
  // below, and it names zzz999, the last three-part text sent.
  handler.CheckForPrivateServerLaunch();
  EXPECT_THAT(BoxLines(m_boxes), ElementsAre("Invalid Access Code: Could not find a server with access code: zzz999"));

  LinkRecorder host;
  handler.SetKelvarnLinkCallback(&host);
  handler.CheckForKelvarnLaunch();
  EXPECT_TRUE(host.links.empty()) << "the host has not enabled the check";
  // The link sent earlier was not lost while the check was disabled. It is delivered now, and the
  // repeated call adds nothing, because delivery empties the slot.
  handler.SetKelvarnCheckEnabled(true);
  handler.CheckForKelvarnLaunch();
  handler.CheckForKelvarnLaunch();
  EXPECT_THAT(host.links, ElementsAre("x::kelvarn::y"));
  Send({"x::kelvarn::w"});
  // With the slot free again a new link is accepted, unlike x::kelvarn::z, which came while
  // another was still waiting.
  handler.CheckForKelvarnLaunch();
  EXPECT_THAT(host.links, ElementsAre("x::kelvarn::y", "x::kelvarn::w"));

  handler.Free();
  EXPECT_FALSE(DDEHandler::SendLaunchCommand("a:b:zzz999"));
}

TEST_F(DDEHandlerTest, TextsAreCutAtTheirFirstZeroAndAt255Bytes) {
  DDEHandler handler(nullptr);
  LinkRecorder host;
  handler.SetKelvarnLinkCallback(&host);
  handler.SetKelvarnCheckEnabled(true);
  handler.Init();
  // The length is passed because a string built from the pointer alone would already end at the
  // zero: 13 bytes of link, the zero and the 5 bytes of ":tail" make 19.
  ASSERT_TRUE(DDEHandler::SendLaunchCommand(std::string("x::kelvarn::y\0:tail", 19)));
  // This check has to come between the two sends, or the long link would be dropped while the
  // first still waits.
  handler.CheckForKelvarnLaunch();
  const std::string longLink = "x::kelvarn::" + std::string(300, 'q');
  ASSERT_TRUE(DDEHandler::SendLaunchCommand(longLink));
  handler.CheckForKelvarnLaunch();
  ASSERT_EQ(host.links.size(), 2u);
  EXPECT_EQ(host.links[0], "x::kelvarn::y");
  // The link is 12 + 300 = 312 bytes long. The first 255 arrive, which is the prefix and 243 of
  // the q's, and the cut link is still delivered.
  EXPECT_EQ(host.links[1], longLink.substr(0, DDEHandler::kMaxCommandBytes));
}

// What `velquor launch` asks before it sends: exactly the texts the engine
// acts on whole pass.
TEST(DDEHandlerLaunchRefusalTest, OnlyTextsTheEngineActsOnWholePass) {
  const std::string neither = "it is neither a room link (A:B:CODE) nor a shared-item link (A::kelvarn::ITEM)";
  // The prefix "velquor::kelvarn::" is 18 bytes long, so this text is exactly 255 bytes, the
  // longest that passes; the case with one more q is refused at 256.
  const std::string longest = "velquor::kelvarn::" + std::string(DDEHandler::kMaxCommandBytes - 18, 'q');
  const struct {
    std::string text;
    std::string refusal;
  } cases[] = {
      {"velquor:join:abc123", ""},
      {"velquor:join:AB%20C\xff", ""},
      {"velquor::kelvarn::item:with:colons", ""},
      {longest, ""},
      {longest + "q", "it is 256 bytes long; the engine reads at most 255"},
      {"velquor:join:" + std::string(300, 'c'), "it is 313 bytes long; the engine reads at most 255"},
      {"velquor:join:", "its access code (after the second colon) is empty"},
      {"", neither},
      {"velquor", neither},
      {"velquor:join", neither},
      {"velquor://a:b:c:d", neither},
      {"velquor:a::kelvarn::item", neither},
  };
  for (const auto& c : cases) EXPECT_EQ(DDEHandler::LaunchRefusal(c.text), c.refusal) << c.text;
}

TEST_F(DDEHandlerTest, AnotherBuildsRoomIsRefusedAndACompatibleOneIsJoinedWithTheCode) {
  Core core(glm::ivec2(96, 96), true, false);
  DDEHandler* handler = core.GetDDEHandler();
  ASSERT_NE(handler, nullptr);
  handler->Init();
  Send({"a:b:abc123"});
  handler->CheckForPrivateServerLaunch();
  EXPECT_THAT(BoxLines(m_boxes),
              ElementsAre("Incompatible Server Version: This version of Velquor is not compatible with the selected "
                          "server."));

  // Tells the fixture this build's own processor hash, so that the room behind own000 counts as
  // compatible. The room asked for above was refused because its hash differed.
  testing_support::RunRequest(testing_support::MakeRequest(
      WebUtils::UrlRequest::kPost,
      JoinUrl(Server().Base(), "serverApp", "setOwnHash", StateProcessorRegister::GetProcessorHash())));
  MultiplayerClient* client = core.GetMultiplayerClient();
  AudioRecorder* recorder = core.GetAudioRecorder();
  // In a room already, and recording a clip.
  client->Init();
  // The starting point for the switch: the client is already connected to another room, so the
  // join has to replace that connection and not just open one.
  MultiplayerWire::ServerInfo before;
  before.name = "i-before";
  client->Connect(before, "");
  ASSERT_EQ(client->GetState(), MultiplayerClient::Connected);
  ASSERT_TRUE(recorder->Start((m_folders.Root() / "clip").string(), 1));
  Send({"launch:room:own000"});
  EXPECT_EQ(client->GetState(), MultiplayerClient::Connected) << "nothing happens before the frame's check";
  EXPECT_EQ(MultiplayerClientTestAccess::Server(*client).name, "i-before");
  handler->CheckForPrivateServerLaunch();
  // Joining through a link stops the running recording.
  EXPECT_EQ(recorder->GetState(), AudioRecorder::Idle);
  EXPECT_EQ(client->GetState(), MultiplayerClient::Connected);
  // The state reads Connected before and after the switch, so only the server's name and the
  // access code prove that the client moved.
  EXPECT_EQ(MultiplayerClientTestAccess::Server(*client).name, "i-own");
  EXPECT_EQ(MultiplayerClientTestAccess::AccessCode(*client), "own000");
  // The one box is the refusal from the start of the test; the successful join showed none.
  EXPECT_EQ(m_boxes.Boxes().size(), 1u);
  client->Disconnect();
  client->Deinit();
}

// Run by the test below as another user, dialling the socket it is given:
// its launch text must not be acknowledged (the listener closes its pipe).
TEST(DDEHandlerPeerTest, ALaunchOfAnotherUserIsNotAcknowledged) {
  // The variable is both the switch and the argument: in an ordinary run it is unset and the test
  // skips itself, otherwise it holds the address to dial.
  const char* address = std::getenv("VELQUOR_LAUNCH_AS_OTHER_USER");
  if (address == nullptr) GTEST_SKIP() << "run as another user by ALaunchFromAnotherUserIsRefused";
  nng_socket socket = NNG_SOCKET_INITIALIZER;
  ASSERT_EQ(nng_pair0_open(&socket), 0);
  // Without a limit the receive below could wait forever for an answer that is not meant to come;
  // 200 ms bounds each direction.
  nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, 200);
  nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, 200);
  // The listener may close the pipe before the dial returns: refused all
  // the same.
  if (nng_dial(socket, address, nullptr, 0) == 0) {
    // sizeof counts the closing zero, so 11 bytes are sent. The text is a well-formed room launch,
    // which leaves the sender as the only reason to refuse it.
    char text[] = "a:b:zzz999";
    nng_send(socket, text, sizeof(text), 0);
    char* reply = nullptr;
    size_t size = 0;
    // A timeout and a closed pipe both count as no acknowledgement, so any result but 0 will do.
    EXPECT_NE(nng_recv(socket, &reply, &size, NNG_FLAG_ALLOC), 0);
  }
  nng_close(socket);
}

TEST_F(DDEHandlerTest, ALaunchFromAnotherUserIsRefused) {
  if (::geteuid() != 0 || ::access(kSetprivTool, X_OK) != 0) GTEST_SKIP() << "another user needs root and setpriv";
  DDEHandler handler(nullptr);
  handler.Init();
  // Only the peer check is left: the folder and the socket opened to all.
  const boost::filesystem::path runtime = m_folders.Root() / "run";
  // Each folder on the way must let the other user through, and connecting to a Unix socket needs
  // write permission on its file. Otherwise the file system would stop the peer before the handler
  // saw it, and the log line expected below would be missing.
  ASSERT_EQ(::chmod(m_folders.Root().c_str(), 0755), 0);
  const std::string socket = RemoteChannel::SocketAddress("dde").substr(std::string("ipc://").size());
  ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((runtime / "velquor").c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  testing_support::LogCapture log;
  // The child is this same program, reached through /proc with the test's own process id, since
  // "self" would mean the process that opens the path. The shard variables are removed because
  // they could assign the one filtered test to another shard, and a run of no tests also exits
  // with 0.
  const std::string command = "/usr/bin/env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX "
                              "VELQUOR_LAUNCH_AS_OTHER_USER='ipc://" + socket + "' "
                              "TMPDIR=/tmp ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 " + std::string(kSetprivTool) +
                              " --reuid=65534 --regid=65534 --clear-groups /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=DDEHandlerPeerTest.ALaunchOfAnotherUserIsNotAcknowledged "
                              ">/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The exit code alone would also be 0 if the child had skipped its test. This line proves that
  // it reached the socket and was turned away for its user id, the one given to --reuid.
  EXPECT_TRUE(log.Contains("Refused a launch link peer of user 65534.")) << log.Text();
  handler.CheckForPrivateServerLaunch();
  EXPECT_TRUE(m_boxes.Boxes().empty()) << "the refused text was never recorded";
  // Turning a peer away does not stop the listener.
  EXPECT_TRUE(DDEHandler::SendLaunchCommand("a:b:zzz999")) << "our own user is still served";
}

}  // namespace
