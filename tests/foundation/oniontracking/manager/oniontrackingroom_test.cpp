// Onion series shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). A series the first user creates reaches the second with a
// handle of its own once the shared hash changes, and not while the
// second user's hand drags.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "statesync/worldstate.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kOnionRoomCode = "0n10n5";

class OnionTrackingRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first_.GetLocalServer();
    server.SetAccessCode(kOnionRoomCode);
    server.Run("Room");
    for (Core* core : {&first_, &second_}) multiplayer_test::JoinLocalRoom(*core, kOnionRoomCode);
    ASSERT_TRUE(StepUntil([&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); }, "both users in the room"));
    firstSeries_.InjectCore(&first_);
    secondSeries_.InjectCore(&second_);
  }
  void TearDown() override {
    for (Core* core : {&first_, &second_}) multiplayer_test::LeaveLocalRoom(*core);
    first_.GetLocalServer()->Stop();
  }

  // One frame of both engines at frame 3: the clients, then the series.
  void Step() {
    for (Core* core : {&first_, &second_}) core->GetMultiplayerClient()->Update(0.011f);
    GeometryRenderer renderer(0);
    firstSeries_.UpdateAtFrame(renderer, nullptr, 3, glm::vec3(0.0f));
    secondSeries_.UpdateAtFrame(renderer, nullptr, 3, glm::vec3(0.0f));
    for (Core* core : {&first_, &second_}) core->GetWorldState()->SetIsRemoteState(false);
    std::this_thread::sleep_for(11ms);
  }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::WaitUntil(
        [&] {
          Step();
          return condition();
        },
        20s, what);
  }
  void StepFor(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }

  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
  OnionTrackingManager firstSeries_;
  OnionTrackingManager secondSeries_;
};

TEST_F(OnionTrackingRoomTest, ASeriesReachesTheOtherUserOnlyOnceNoHandDrags) {
  secondSeries_.SetIsDragging(true, true);
  firstSeries_.CreatePointSeries(3, glm::vec3(1.0f, 2.0f, 3.0f), glm::ivec3(0, 0, 255));
  StepFor(60);
  EXPECT_TRUE(secondSeries_.GetSeriesMap().empty());
  secondSeries_.SetIsDragging(false, true);
  // A snapshot the server built before it had the first user's series can
  // still reach the first user after the second has the new one: the first
  // user shows the room's older state for a frame or two. Wait until both
  // users hold the same series.
  ASSERT_TRUE(StepUntil(
      [&] {
        return secondSeries_.DoesMapContainID(1) && firstSeries_.DoesMapContainID(1) &&
               secondSeries_.GetMultiTrackingHash() == firstSeries_.GetMultiTrackingHash();
      },
      "the series on both users"))
      << "first " << firstSeries_.GetSeriesMap().size() << " " << firstSeries_.GetMultiTrackingHash() << " second "
      << secondSeries_.GetSeriesMap().size() << " " << secondSeries_.GetMultiTrackingHash();
  const OnionTrackingManager::OnionPointSeries& shared = secondSeries_.GetSeriesMap().at(1);
  EXPECT_EQ(shared.framePositions.at(3), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(shared.m_color, glm::ivec3(0, 0, 255));
  ASSERT_NE(shared.m_grabHandle, nullptr);
  EXPECT_NE(shared.m_grabHandle, firstSeries_.GetSeriesMap().at(1).m_grabHandle);
  // An unchanged hash keeps the handles the second user has.
  const auto handle = shared.m_grabHandle;
  StepFor(10);
  EXPECT_EQ(secondSeries_.GetSeriesMap().at(1).m_grabHandle, handle);
}

}  // namespace
