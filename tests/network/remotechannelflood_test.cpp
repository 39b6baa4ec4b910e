// The remote command channel of a real engine (a Core without a display,
// its render thread's tasks run on a thread of the test's) against a peer
// that sends hundreds of real commands at once, in the test's own network
// namespace: the peer's backlog is bounded, every command is answered in
// bounded time, and the next peer is served at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "ipc/channel/nnglistener.h"
#include "ipc/channel/remoteaddress.h"
#include "ipc/remotecommandfactory.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/rawnngpeer.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kDisplayMessage = static_cast<int32_t>(RemoteCommandType::DisplayMessage);
// What a Core without a display answers a message to show.
const std::string kUnavailable = std::string("Displaying messages is not available.") + '\0';

// The render thread's tasks, run about 90 times a second until the object
// goes.
class RenderTasks {
 public:
  RenderTasks()
      : m_thread([this] {
          while (m_running) {
            TaskManager::GetInstance().Update();
            std::this_thread::sleep_for(11ms);
          }
        }) {}
  ~RenderTasks() {
    m_running = false;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_running{true};
  std::thread m_thread;
};

TEST(RemoteChannelFloodTest, ThreeHundredCommandsFromOnePeerNeverHoldUpTheNext) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  // Every service of a running engine, without a GL context.
  Core core(glm::ivec2(96, 96), true, false);
  ASSERT_NE(core.GetNNGListener(), nullptr);
  ASSERT_TRUE(core.GetNNGListener()->IsListening());
  RenderTasks tasks;
  const std::string address = RemoteChannel::Address();

  constexpr int kCommands = 300;
  const auto start = std::chrono::steady_clock::now();
  int shown = 0;
  int refused = 0;
  {
    testing_support::RawNNGPeer flooder(address);
    ASSERT_TRUE(flooder.Dialed());
    std::vector<std::vector<std::string>> answers;
    std::thread reader([&] {
      for (int i = 0; i < kCommands; ++i) answers.push_back(flooder.ReceiveUntilClosing());
    });
    for (int i = 0; i < kCommands; ++i) EXPECT_TRUE(flooder.SendCommand(kDisplayMessage, "hello"));
    reader.join();
    for (const std::vector<std::string>& answer : answers) {
      ASSERT_EQ(answer.size(), 2u) << answer.back();
      EXPECT_EQ(answer[1], testing_support::RawNNGPeer::Closing());
      shown += answer[0] == kUnavailable ? 1 : 0;
      refused += answer[0] == std::string(NNGListener::kQueueFull) + '\0' ? 1 : 0;
    }
  }
  EXPECT_EQ(shown + refused, kCommands);
  EXPECT_GT(refused, 0) << "the backlog is bounded";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "every one of the 300 answered";

  // The next peer, once the flooder has gone.
  const auto next = std::chrono::steady_clock::now();
  testing_support::RawNNGPeer peer(address);
  ASSERT_TRUE(peer.Dialed());
  ASSERT_TRUE(peer.SendCommand(kDisplayMessage, "after"));
  const std::vector<std::string> answer = peer.ReceiveUntilClosing();
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0], kUnavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - next, 4s);
}

}  // namespace
