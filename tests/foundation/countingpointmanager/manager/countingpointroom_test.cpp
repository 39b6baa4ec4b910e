// Counting points shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). The second takes the first one's points over, and the point
// counter settles on the larger of the two.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countingtestproject.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "scene/roommanager.h"
#include "statesync/worldstate.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kCountingRoomCode = "c0unt5";

class CountingRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first_.GetLocalServer();
    server.SetAccessCode(kCountingRoomCode);
    server.Run("Room");
    for (Core* core : {&first_, &second_}) multiplayer_test::JoinLocalRoom(*core, kCountingRoomCode);
    ASSERT_TRUE(StepUntil([&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); }, "both users in the room"));
    firstPoints_.InjectCore(&first_);
    firstPoints_.InjectProject(&firstProject_);
    secondPoints_.InjectCore(&second_);
    secondPoints_.InjectProject(&secondProject_);
  }
  void TearDown() override {
    for (Core* core : {&first_, &second_}) multiplayer_test::LeaveLocalRoom(*core);
    first_.GetLocalServer()->Stop();
  }

  // One frame of both engines: the clients, then the counting points.
  void Step() {
    for (Core* core : {&first_, &second_}) core->GetMultiplayerClient()->Update(0.011f);
    GeometryRenderer renderer(0);
    RoomManager room;
    firstPoints_.Update(0.011f, renderer, &room);
    secondPoints_.Update(0.011f, renderer, &room);
    // As the frame loop does at the end of a frame.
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

  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
  testing_support::CountingTestProject firstProject_;
  testing_support::CountingTestProject secondProject_;
  CountingPointManager firstPoints_;
  CountingPointManager secondPoints_;
};

TEST_F(CountingRoomTest, TheOtherUserTakesThePointsAndTheLargerCounter) {
  for (int i = 0; i < 3; ++i) firstPoints_.InsertPoint(glm::vec3(static_cast<float>(i)), 2);
  ASSERT_TRUE(StepUntil([&] { return secondPoints_.GetTotalCount() == 3; }, "the three points on the second user"));
  EXPECT_EQ(secondPoints_.GetCountMap()[2], 3);
  EXPECT_EQ(secondPoints_.GetCountPointList()[1].position, glm::vec3(1.0f));
  // The first user's counter (3) is above the room's (0): it is sent, and
  // the second user, whose counter is below it, takes it.
  EXPECT_TRUE(StepUntil([&] { return secondPoints_.GetCountUniqueID() == 3; }, "the second user's counter at 3"));
  secondPoints_.InsertPoint(glm::vec3(5.0f), 4);
  EXPECT_EQ(secondPoints_.GetCountPointList().back().uniqueID, 3);
  EXPECT_TRUE(StepUntil([&] { return firstPoints_.GetTotalCount() == 4 && firstPoints_.GetCountUniqueID() == 4; },
                        "the first user with the second user's point and counter"));
}

// Points counted in quick succession, by one user or by both in the same
// frames, are all kept, once each and under ids of their own, on both
// engines: a snapshot the server built before it had this user's change,
// and another user's list sent at the same moment, each hold a list
// without the new point.
TEST_F(CountingRoomTest, PointsCountedAtOnceAreAllKeptOnceEachUnderIdsOfTheirOwn) {
  struct Case {
    const char* what;
    int byFirst;   // one a frame
    int bySecond;  // one a frame, in the same frames
  };
  const Case cases[] = {
      {"one user, a point each frame", 5, 0},
      {"both users in the same frames", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    firstPoints_.EraseAllPoints();
    ASSERT_TRUE(StepUntil([&] { return firstPoints_.GetTotalCount() == 0 && secondPoints_.GetTotalCount() == 0; },
                          "both users without points"));
    for (int i = 0; i < std::max(c.byFirst, c.bySecond); ++i) {
      if (i < c.byFirst) firstPoints_.InsertPoint(glm::vec3(static_cast<float>(i), 0.0f, 0.0f), 2);
      if (i < c.bySecond) secondPoints_.InsertPoint(glm::vec3(static_cast<float>(i), 1.0f, 0.0f), 3);
      Step();
    }
    const int total = c.byFirst + c.bySecond;
    // Long enough for a point dropped by a stale or a concurrent list to be
    // seen missing, not only for the count to pass through the total.
    for (int frame = 0; frame < 60; ++frame) Step();
    EXPECT_TRUE(StepUntil(
        [&] { return firstPoints_.GetTotalCount() == total && secondPoints_.GetTotalCount() == total; },
        "every point on both users"));
    for (CountingPointManager* points : {&firstPoints_, &secondPoints_}) {
      std::set<std::tuple<float, float, int>> counted;
      std::set<int> ids;
      for (const auto& point : points->GetCountPointList()) {
        counted.insert({point.position.x, point.position.y, point.color});
        ids.insert(point.uniqueID);
      }
      EXPECT_EQ(counted.size(), static_cast<size_t>(total)) << "a point lost or doubled";
      EXPECT_EQ(ids.size(), static_cast<size_t>(total)) << "two points under one id";
    }
  }
}

// A peer's point under the top id, with the room's counter there too,
// leaves no id to count up to: the points this user counts after it still
// get ids of their own, on both engines.
TEST_F(CountingRoomTest, PointsCountedAfterAPeersTopIdGetIdsOfTheirOwn) {
  constexpr int32_t kTop = std::numeric_limits<int32_t>::max();
  MultiplayerClient& peer = *second_.GetMultiplayerClient();
  peer.UpdateCountingPoints({{glm::vec3(9.0f), 2, kTop}});
  peer.UpdateCountingPointColorMap({{2, 1}});
  peer.UpdateCountingPointUniqueID(kTop);
  ASSERT_TRUE(StepUntil([&] { return firstPoints_.GetTotalCount() == 1; }, "the peer's point on the first user"));
  for (int i = 0; i < 3; ++i) {
    firstPoints_.InsertPoint(glm::vec3(static_cast<float>(i), 0.0f, 0.0f), 2);
    Step();
  }
  for (int frame = 0; frame < 60; ++frame) Step();
  EXPECT_TRUE(StepUntil([&] { return firstPoints_.GetTotalCount() == 4 && secondPoints_.GetTotalCount() == 4; },
                        "every point on both users"));
  for (CountingPointManager* points : {&firstPoints_, &secondPoints_}) {
    std::set<int> ids;
    for (const auto& point : points->GetCountPointList()) ids.insert(point.uniqueID);
    EXPECT_EQ(ids.size(), 4u) << "two points under one id";
  }
}

}  // namespace
