// Counting points shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). The second takes the first one's points over, and the point
// counter settles on the larger of the two.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countingtestproject.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/localroom.h"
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

}  // namespace
