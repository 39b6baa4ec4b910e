// Measurements shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). What the first user measures reaches the second user's lists
// through the room, and neither project's database changes while in it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "projectfileio/metadatafixture.h"
#include "statesync/worldstate.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kMeasuringRoomCode = "m3asur";

class MeasurementRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first_.GetLocalServer();
    server.SetAccessCode(kMeasuringRoomCode);
    server.Run("Room");
    firstMeasures_.InjectCore(&first_);
    firstMeasures_.InjectDB(firstDb_);
    secondMeasures_.InjectCore(&second_);
    secondMeasures_.InjectDB(secondDb_);
    for (Core* core : {&first_, &second_}) multiplayer_test::JoinLocalRoom(*core, kMeasuringRoomCode);
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); },
        "both users in the room"));
  }
  void TearDown() override {
    for (Core* core : {&first_, &second_}) multiplayer_test::LeaveLocalRoom(*core);
    first_.GetLocalServer()->Stop();
  }

  // One frame of both engines: the clients, then the measurements.
  void Step() {
    for (Core* core : {&first_, &second_}) core->GetMultiplayerClient()->Update(0.011f);
    GeometryRenderer renderer(0);
    // The user who measures keeps the lists of their own hands.
    firstMeasures_.SetAcceptWorldState(false);
    firstMeasures_.Update(renderer, glm::mat4(1.0f), "", nullptr);
    secondMeasures_.Update(renderer, glm::mat4(1.0f), "", nullptr);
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
  testing_support::MetadataFixture firstFixture_;
  testing_support::MetadataFixture secondFixture_;
  ProjectIO::DBAccessor firstDb_ = firstFixture_.Create();
  ProjectIO::DBAccessor secondDb_ = secondFixture_.Create();
  MeasuringToolManager firstMeasures_;
  MeasuringToolManager secondMeasures_;
};

TEST_F(MeasurementRoomTest, TheOtherUsersListsHoldWhatTheFirstUserMeasured) {
  firstMeasures_.SaveDistanceMeasurement({{1, 2, 3}, {4, 6, 3}}, {0.0f, 5.0f});
  firstMeasures_.SaveAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(StepUntil(
      [&] {
        return secondMeasures_.GetDistanceMeasurements().size() == 1 && secondMeasures_.GetAngleMeasurements().size() == 1;
      },
      "the measurements on the second user"));
  const StateRecords::LengthMeasurement received = secondMeasures_.GetDistanceMeasurements()[0];
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(MeasurementRecords::Position(received[1]), glm::vec3(4, 6, 3));
  EXPECT_FLOAT_EQ(MeasurementRecords::TotalLength(received[1]), 5.0f);
  EXPECT_FLOAT_EQ(MeasurementRecords::Angle(secondMeasures_.GetAngleMeasurements()[0]), 90.0f);
  // In a room nothing is stored, and the room's measurements have no
  // label handles on the second machine.
  EXPECT_EQ(firstDb_.GetExperimentInt("numberOfMeasurements", 0), 0);
  EXPECT_EQ(secondDb_.GetExperimentInt("numberOfMeasurements", 0), 0);
  EXPECT_EQ(secondMeasures_.GetDistanceLabels().Size(), 0u);
}

}  // namespace
