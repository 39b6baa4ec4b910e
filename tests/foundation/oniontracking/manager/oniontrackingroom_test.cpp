// Onion series shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). A series the first user creates reaches the second with a
// handle of its own once the shared hash changes, and not while the
// second user's hand drags.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>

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

// Series started in quick succession, by one user or by both in the same
// frames, are all kept, once each and under numbers of their own, on both
// engines: a snapshot the server built before it had this user's change,
// and another user's series sent at the same moment, each hold a map
// without the new one.
TEST_F(OnionTrackingRoomTest, SeriesStartedAtOnceAreAllKeptOnceEachUnderNumbersOfTheirOwn) {
  struct Case {
    const char* what;
    int byFirst;   // one a frame
    int bySecond;  // one a frame, in the same frames
  };
  const Case cases[] = {
      {"one user, a series each frame", 5, 0},
      {"both users in the same frames", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    firstSeries_.DeleteAllTracks();
    ASSERT_TRUE(StepUntil([&] { return firstSeries_.GetSeriesMap().empty() && secondSeries_.GetSeriesMap().empty(); },
                          "both users without series"));
    for (int i = 0; i < std::max(c.byFirst, c.bySecond); ++i) {
      const auto x = static_cast<float>(i);
      if (i < c.byFirst) firstSeries_.CreatePointSeries(3, glm::vec3(x, 0.0f, 0.0f), glm::ivec3(0, 0, 255));
      if (i < c.bySecond) secondSeries_.CreatePointSeries(3, glm::vec3(x, 1.0f, 0.0f), glm::ivec3(0, 255, 0));
      Step();
    }
    const auto total = static_cast<size_t>(c.byFirst + c.bySecond);
    // Long enough for a series dropped by a stale or a concurrent map to be
    // seen missing, not only for the count to pass through the total.
    StepFor(60);
    EXPECT_TRUE(StepUntil(
        [&] { return firstSeries_.GetSeriesMap().size() == total && secondSeries_.GetSeriesMap().size() == total; },
        "every series on both users"));
    for (const OnionTrackingManager* series : {&firstSeries_, &secondSeries_}) {
      std::set<std::pair<float, float>> starts;
      for (const auto& [id, one] : series->GetSeriesMap()) {
        starts.insert({one.framePositions.at(3).x, one.framePositions.at(3).y});
      }
      EXPECT_EQ(starts.size(), total) << "a series lost or doubled";
    }
    EXPECT_EQ(firstSeries_.GetMultiTrackingHash(), secondSeries_.GetMultiTrackingHash());
  }
}

}  // namespace
