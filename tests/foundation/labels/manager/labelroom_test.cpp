// Placed labels shared in a room: two engines in a room of the session
// server that the first one runs (127.0.0.1, inside the test's own network
// namespace). A leader label placed by the first user reaches the second
// with both anchors, and neither user's database changes in the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>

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

  // The labels' part of a frame of both engines, after the clients'.
  void UpdateLabels() {
    GeometryRenderer renderer(0);
    firstLabels_.Update(renderer, &frame_);
    secondLabels_.Update(renderer, &frame_);
  }
  void Step() { multiplayer_test::StepLocalRoom({&first_, &second_}, [&] { UpdateLabels(); }); }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return multiplayer_test::StepLocalRoomUntil({&first_, &second_}, [&] { UpdateLabels(); }, condition, what);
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
  // The placing and the move travel as two updates: under load the second
  // user can hold the label before its second anchor has come.
  const glm::vec3 anchor(0.4f, 0.5f, 0.6f);
  ASSERT_TRUE(StepUntil(
      [&] {
        const auto labels = secondLabels_.GetPlacedLabels();
        return labels.size() == 1 && labels[0].secondPosition == anchor;
      },
      "the label with both anchors on the second user"));
  const LabelManager::PlacedLeaderLabelInfo label = secondLabels_.GetPlacedLabels()[0];
  EXPECT_EQ(label.text, "Nucleus");
  EXPECT_EQ(label.version, 3);
  EXPECT_EQ(label.position, glm::vec3(0.1f, 0.2f, 0.3f));
  // In a room nothing is stored.
  std::vector<std::pair<std::string, std::string>> stored;
  firstDatabase_.GetValuesWithPrefix("default::labelInstancesScaledLeadEnabled::", stored);
  EXPECT_TRUE(stored.empty());
}

// Labels placed in quick succession, by one user or by both in the same
// frames, are all kept, once each, on both engines: a snapshot the server
// built before it had this user's change, and another user's list sent at
// the same moment, each hold a list without the new one.
TEST_F(LabelRoomTest, LabelsPlacedAtOnceAreAllKeptOnceEach) {
  struct Case {
    const char* what;
    int byFirst;   // one a frame
    int bySecond;  // one a frame, in the same frames
  };
  const Case cases[] = {
      {"one user, a label each frame", 5, 0},
      {"both users in the same frames", 3, 3},
  };
  for (LabelManager* labels : {&firstLabels_, &secondLabels_}) labels->LoadLabels({"Nucleus"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    firstLabels_.ClearLabels();
    ASSERT_TRUE(StepUntil(
        [&] { return firstLabels_.GetPlacedLabels().empty() && secondLabels_.GetPlacedLabels().empty(); },
        "both users without labels"));
    for (int i = 0; i < std::max(c.byFirst, c.bySecond); ++i) {
      const auto x = static_cast<float>(i);
      if (i < c.byFirst) firstLabels_.PlaceLabel(glm::vec3(x, 0.0f, 0.0f), 1.0f);
      if (i < c.bySecond) secondLabels_.PlaceLabel(glm::vec3(x, 1.0f, 0.0f), 1.0f);
      Step();
    }
    const auto total = static_cast<size_t>(c.byFirst + c.bySecond);
    // Long enough for one dropped by a stale or a concurrent list to be seen
    // missing, not only for the count to pass through the total.
    for (int frame = 0; frame < 60; ++frame) Step();
    EXPECT_TRUE(StepUntil(
        [&] { return firstLabels_.GetPlacedLabels().size() == total && secondLabels_.GetPlacedLabels().size() == total; },
        "every label on both users"));
    for (const LabelManager* labels : {&firstLabels_, &secondLabels_}) {
      std::set<std::pair<float, float>> placed;
      for (const auto& label : labels->GetPlacedLabels()) placed.insert({label.position.x, label.position.y});
      EXPECT_EQ(placed.size(), total) << "a label lost or doubled";
    }
  }
}

}  // namespace
