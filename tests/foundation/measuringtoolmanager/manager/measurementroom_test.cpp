// Measurements shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). What the first user measures reaches the second user's lists
// through the room, and neither project's database changes while in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>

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
    // The user who measures keeps the lists of their own hands, unless the
    // test has both take the room's lists, as users between drags do.
    firstMeasures_.SetAcceptWorldState(bothTakeTheRoomsLists_);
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
  bool bothTakeTheRoomsLists_ = false;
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

// Measurements made in quick succession, by one user or by both in the
// same frames, are all kept, once each, on both engines: a snapshot the
// server built before it had this user's change, and another user's list
// sent at the same moment, each hold a list without the new one.
TEST_F(MeasurementRoomTest, MeasurementsMadeAtOnceAreAllKeptOnceEach) {
  struct Case {
    const char* what;
    int byFirst;   // a distance and an angle a frame
    int bySecond;  // the same, in the same frames
  };
  const Case cases[] = {
      {"one user, one of each a frame", 5, 0},
      {"both users in the same frames", 3, 3},
  };
  const auto measure = [](MeasuringToolManager& measures, float x, float y) {
    measures.SaveDistanceMeasurement({{x, y, 0}, {x, y, 1}}, {0.0f, 1.0f});
    measures.SaveAngleMeasurement({x + 1, y, 0}, {x, y, 0}, {x, y + 1, 0});
  };
  bothTakeTheRoomsLists_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    firstMeasures_.DeleteAllDistances();
    firstMeasures_.DeleteAllAngles();
    ASSERT_TRUE(StepUntil(
        [&] {
          return secondMeasures_.GetDistanceMeasurements().empty() && secondMeasures_.GetAngleMeasurements().empty();
        },
        "both users without measurements"));
    for (int i = 0; i < std::max(c.byFirst, c.bySecond); ++i) {
      const auto x = static_cast<float>(i);
      if (i < c.byFirst) measure(firstMeasures_, x, 0.0f);
      if (i < c.bySecond) measure(secondMeasures_, x, 1.0f);
      Step();
    }
    const auto total = static_cast<size_t>(c.byFirst + c.bySecond);
    // Long enough for one dropped by a stale or a concurrent list to be seen
    // missing, not only for the count to pass through the total.
    for (int frame = 0; frame < 60; ++frame) Step();
    EXPECT_TRUE(StepUntil(
        [&] {
          for (const MeasuringToolManager* measures : {&firstMeasures_, &secondMeasures_}) {
            if (measures->GetDistanceMeasurements().size() != total ||
                measures->GetAngleMeasurements().size() != total)
              return false;
          }
          return true;
        },
        "every measurement on both users"));
    for (const MeasuringToolManager* measures : {&firstMeasures_, &secondMeasures_}) {
      std::set<std::pair<float, float>> distances;
      std::set<std::pair<float, float>> angles;
      for (const auto& distance : measures->GetDistanceMeasurements()) {
        const glm::vec3 start = MeasurementRecords::Position(distance[0]);
        distances.insert({start.x, start.y});
      }
      for (const auto& angle : measures->GetAngleMeasurements()) {
        const glm::vec3 vertex = MeasurementRecords::Vertex(angle);
        angles.insert({vertex.x, vertex.y});
      }
      EXPECT_EQ(distances.size(), total) << "a distance lost or doubled";
      EXPECT_EQ(angles.size(), total) << "an angle lost or doubled";
    }
  }
}

}  // namespace
