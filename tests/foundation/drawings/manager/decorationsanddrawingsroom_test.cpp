// Decorations and freehand strokes shared in a room: two engines in a room
// of the session server that the first one runs (127.0.0.1, inside the
// test's own network namespace). The second takes the first one's arrows
// and boxes over, and fills the first user's slot from its stroke events
// until the first user clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "foundation/countingpointmanager/manager/countingtestproject.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "statesync/worldstate.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kDecorationRoomCode = "d3c0r8";

class DecorationsAndDrawingsRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first_.GetLocalServer();
    server.SetAccessCode(kDecorationRoomCode);
    server.Run("Room");
    for (Core* core : {&first_, &second_}) multiplayer_test::JoinLocalRoom(*core, kDecorationRoomCode);
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); },
        "both users in the room"));
    firstDecorations_.InjectCore(&first_);
    secondDecorations_.InjectCore(&second_);
  }
  void TearDown() override {
    for (Core* core : {&first_, &second_}) multiplayer_test::LeaveLocalRoom(*core);
    first_.GetLocalServer()->Stop();
  }

  // One frame of both engines: the clients, then the decorations and the
  // drawing events (the managers' intake, without a current project).
  void Step() {
    for (Core* core : {&first_, &second_}) core->GetMultiplayerClient()->Update(0.011f);
    GeometryRenderer renderer(0);
    firstDecorations_.Update(renderer, firstProject_, 0.011f);
    secondDecorations_.Update(renderer, secondProject_, 0.011f);
    secondDrawings_.ReceiveWorldStateDrawings();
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
  int FirstUser() const { return first_.GetMultiplayerClient()->GetUserId(); }

  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
  testing_support::CountingTestProject firstProject_;
  testing_support::CountingTestProject secondProject_;
  DecoratorToolManager firstDecorations_;
  DecoratorToolManager secondDecorations_;
  DrawingManager firstDrawings_{&first_};
  DrawingManager secondDrawings_{&second_};
};

TEST_F(DecorationsAndDrawingsRoomTest, TheOtherUserTakesTheArrowsAndBoxes) {
  firstDecorations_.PushArrow({1, 0, 0, 1}, {0, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
  firstDecorations_.PushArrow({2, 0, 0, 1}, {0, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
  firstDecorations_.PushBox({0, 0, 0, 1}, {1, 2, 3, 1}, 0.1f, {0, 255, 0, 255});
  ASSERT_TRUE(StepUntil(
      [&] {
        return secondDecorations_.GetArrowContainer().size() == 2 && secondDecorations_.GetBoxContainer().size() == 1;
      },
      "the arrows and the box on the second user"));
  EXPECT_EQ(secondDecorations_.GetArrowContainer()[1].a, glm::vec4(2, 0, 0, 1));
  EXPECT_EQ(secondDecorations_.GetBoxContainer()[0].max, glm::vec4(1, 2, 3, 1));
}

// Arrows and boxes added in quick succession, by one user or by both in the
// same frames, are all kept, once each and under ids of their own, on both
// engines: a snapshot the server built before it had this user's change,
// and another user's list sent at the same moment, each hold a list without
// the new one.
TEST_F(DecorationsAndDrawingsRoomTest, DecorationsAddedAtOnceAreAllKeptOnceEachUnderIdsOfTheirOwn) {
  struct Case {
    const char* what;
    int byFirst;   // one arrow and one box a frame
    int bySecond;  // the same, in the same frames
  };
  const Case cases[] = {
      {"one user, one of each a frame", 5, 0},
      {"both users in the same frames", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    firstDecorations_.ClearArrows();
    firstDecorations_.ClearBoxes();
    ASSERT_TRUE(StepUntil(
        [&] {
          return secondDecorations_.GetArrowContainer().empty() && secondDecorations_.GetBoxContainer().empty() &&
                 firstDecorations_.GetArrowContainer().empty();
        },
        "both users without decorations"));
    for (int i = 0; i < std::max(c.byFirst, c.bySecond); ++i) {
      const auto x = static_cast<float>(i);
      if (i < c.byFirst) {
        firstDecorations_.PushArrow({x, 0, 0, 1}, {x, 0, 1, 1}, 0.1f, {255, 0, 0, 255});
        firstDecorations_.PushBox({x, 0, 0, 1}, {x + 0.5f, 0.5f, 1, 1}, 0.1f, {0, 255, 0, 255});
      }
      if (i < c.bySecond) {
        secondDecorations_.PushArrow({x, 1, 0, 1}, {x, 1, 1, 1}, 0.1f, {255, 0, 0, 255});
        secondDecorations_.PushBox({x, 1, 0, 1}, {x + 0.5f, 1.5f, 1, 1}, 0.1f, {0, 255, 0, 255});
      }
      Step();
    }
    const auto total = static_cast<size_t>(c.byFirst + c.bySecond);
    // Long enough for one dropped by a stale or a concurrent list to be seen
    // missing, not only for the count to pass through the total.
    for (int frame = 0; frame < 60; ++frame) Step();
    EXPECT_TRUE(StepUntil(
        [&] {
          for (const DecoratorToolManager* decorations : {&firstDecorations_, &secondDecorations_}) {
            if (decorations->GetArrowContainer().size() != total || decorations->GetBoxContainer().size() != total)
              return false;
          }
          return true;
        },
        "every arrow and box on both users"));
    for (const DecoratorToolManager* decorations : {&firstDecorations_, &secondDecorations_}) {
      std::set<std::pair<float, float>> arrows;
      std::set<std::pair<float, float>> boxes;
      std::set<int32_t> arrowIds;
      std::set<int32_t> boxIds;
      for (const auto& arrow : decorations->GetArrowContainer()) {
        arrows.insert({arrow.a.x, arrow.a.y});
        arrowIds.insert(arrow.id);
      }
      for (const auto& box : decorations->GetBoxContainer()) {
        boxes.insert({box.min.x, box.min.y});
        boxIds.insert(box.id);
      }
      EXPECT_EQ(arrows.size(), total) << "an arrow lost or doubled";
      EXPECT_EQ(boxes.size(), total) << "a box lost or doubled";
      EXPECT_EQ(arrowIds.size(), total) << "two arrows under one id";
      EXPECT_EQ(boxIds.size(), total) << "two boxes under one id";
    }
  }
}

TEST_F(DecorationsAndDrawingsRoomTest, StrokeEventsFillTheSendersSlotAndItsClearEmptiesIt) {
  MultiplayerClient& sender = *first_.GetMultiplayerClient();
  // Events of a slot the receiver does not yet know as occupied are seen
  // and never applied.
  ASSERT_TRUE(StepUntil([&] { return (second_.GetMultiplayerClient()->GetClientSlots() >> FirstUser()) & 1u; },
                        "the first user's slot known to the second user"));
  for (int i = 0; i < 3; ++i) {
    sender.UpdateDrawingPoints(DrawingNodes::MakeNode({static_cast<float>(i), 0, 0}, {0, 0, 1}, {0, 240, 15}, 0.01f,
                                                      4, DrawingNodes::kPointAdded, 1));
    ASSERT_TRUE(StepUntil(
        [&] {
          const auto& slot = secondDrawings_.GetSlots().Slot(FirstUser());
          return !slot.empty() && slot.back().size() == static_cast<size_t>(i + 1);
        },
        "the stroke's next point on the second user"));
  }
  EXPECT_EQ(secondDrawings_.GetSlots().Slot(FirstUser()).size(), 1u);
  firstDrawings_.ClearDrawings(false);
  EXPECT_TRUE(StepUntil([&] { return secondDrawings_.GetSlots().Slot(FirstUser()).empty(); },
                        "the first user's slot emptied on the second user"));
}

}  // namespace
