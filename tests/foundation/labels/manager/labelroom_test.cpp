// Placed labels shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). A leader label placed by the first user reaches the second
// with both anchors, and neither user's database changes in the room.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core.h"
#include "foundation/labels/manager/labelmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "projects/usercoordinateframetransformation.h"
#include "projectfileio/dbaccessor.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr const char* kLabelRoomCode = "1abe15";

class LabelRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first_.GetLocalServer();
    server.SetAccessCode(kLabelRoomCode);
    server.Run("Room");
    firstLabels_.InjectDB(firstDatabase_);
    for (Core* core : {&first_, &second_}) multiplayer_test::JoinLocalRoom(*core, kLabelRoomCode);
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); },
        "both users in the room"));
  }
  void TearDown() override {
    for (Core* core : {&first_, &second_}) multiplayer_test::LeaveLocalRoom(*core);
    first_.GetLocalServer()->Stop();
  }

  // One frame of both engines: the clients, then the labels.
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return multiplayer_test::StepLocalRoomUntil(
        {&first_, &second_},
        [&] {
          GeometryRenderer renderer(0);
          firstLabels_.Update(renderer, &frame_);
          secondLabels_.Update(renderer, &frame_);
        },
        condition, what);
  }

  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor firstDatabase_ = ProjectIO::DBAccessor::Create(folder_ / "labels.vqproj");
  UserCoordinateFrameTransformation frame_;
  LabelManager firstLabels_{&first_};
  LabelManager secondLabels_{&second_};
};

TEST_F(LabelRoomTest, TheOtherUserHoldsAPlacedLeaderLabelWithBothAnchors) {
  firstDatabase_.PutExperimentRecord("labels::2024-03-05T14:07:09Z", std::string("Nucleus"));
  firstLabels_.LoadLabelsFromDB();
  firstLabels_.PlaceLabel(glm::vec3(0.1f, 0.2f, 0.3f), 1.0f);
  firstLabels_.MoveLabel(firstLabels_.GetNearestLabel(glm::vec3(0.1f, 0.2f, 0.3f), frame_), true,
                         glm::vec3(0.4f, 0.5f, 0.6f));
  ASSERT_TRUE(StepUntil([&] { return secondLabels_.GetPlacedLabels().size() == 1; }, "the label on the second user"));
  const LabelManager::PlacedLeaderLabelInfo label = secondLabels_.GetPlacedLabels()[0];
  EXPECT_EQ(label.text, "Nucleus");
  EXPECT_EQ(label.version, 3);
  EXPECT_EQ(label.position, glm::vec3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(label.secondPosition, glm::vec3(0.4f, 0.5f, 0.6f));
  // In a room nothing is stored.
  std::vector<std::pair<std::string, std::string>> stored;
  firstDatabase_.GetValuesWithPrefix("default::labelInstancesScaledLeadEnabled::", stored);
  EXPECT_TRUE(stored.empty());
}

}  // namespace
