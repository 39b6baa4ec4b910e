// The projects' placements shared in a room: two engines in a room of the
// session server the first one runs (127.0.0.1, inside the test's own
// network namespace), each with a project open, exchanging transforms as
// the frame loop does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projectstreaming.h"
#include "sharedprojects.h"
#include "statesync/worldstate.h"
#include "support/sharedprojectitems.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPlacementRoomCode = "pl4c3d";

class ProjectPlacementRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::OpenLocalRoom(first_, second_, kPlacementRoomCode);
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); },
        "both users in the room"));
    for (Core* core : {&first_, &second_}) {
      auto* project = new VoxelProject(core);
      project->Init();
      core->SetProject(project);
    }
  }
  void TearDown() override { multiplayer_test::CloseLocalRoom(first_, second_); }

  ITransformation& Placement(Core& core) { return *core.GetProject()->GetTransformation(); }
  // One frame of both engines: the clients, then the exchange, then the
  // end of the frame.
  void Step() {
    for (Core* core : {&first_, &second_}) core->GetMultiplayerClient()->Update(0.011f);
    for (Core* core : {&first_, &second_}) ExchangeProjectTransforms(*core);
    for (Core* core : {&first_, &second_}) core->GetWorldState()->SetIsRemoteState(false);
    std::this_thread::sleep_for(11ms);
  }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::StepUntil([this] { Step(); }, condition, 20s, what);
  }

  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
};

TEST_F(ProjectPlacementRoomTest, AProjectMovedByOneUserMovesForTheOther) {
  Placement(first_).SetPosition(glm::vec3(0.5f, -2.0f, 3.0f));
  Placement(first_).SetRotation(glm::rotate(glm::mat4(1.0f), 0.75f, glm::vec3(0.0f, 0.0f, 1.0f)));
  first_.GetProject()->SetIsTransformationDirty(true);
  const glm::mat4 moved = Placement(first_).GetTransform();
  ASSERT_TRUE(StepUntil([&] { return Placement(second_).GetTransform() == moved; }, "the second user's project moved"));
  EXPECT_FALSE(first_.GetProject()->GetIsTransformationDirty()) << "sent once";
}

// The other user keeps nothing of a project its owner closed. The room is
// stepped without the placement exchange, so only the closing user writes
// the shared items; a project without a file has no meshes to share.
TEST_F(ProjectPlacementRoomTest, AClosedProjectLeavesNothingOfWhatItSharedWithTheOtherUser) {
  std::vector<testing_support::SharedProjectItem> items = testing_support::SharedProjectItems();
  std::erase_if(items, [](const testing_support::SharedProjectItem& item) { return item.name == "mesh transform"; });
  const std::vector<Core*> room{&first_, &second_};
  for (const testing_support::SharedProjectItem& item : items) item.share(*first_.GetMultiplayerClient());
  const auto heldByOther = [&](bool held) {
    return std::all_of(items.begin(), items.end(), [&](const testing_support::SharedProjectItem& item) {
      return item.held(*second_.GetWorldState()) == held;
    });
  };
  ASSERT_TRUE(multiplayer_test::StepLocalRoomUntil(room, [] {}, [&] { return heldByOther(true); },
                                                   "every shared item reaching the other user"));
  first_.CloseProjects();
  EXPECT_TRUE(multiplayer_test::StepLocalRoomUntil(room, [] {}, [&] { return heldByOther(false); },
                                                   "every shared item gone for the other user"));
  for (const testing_support::SharedProjectItem& item : items)
    EXPECT_FALSE(item.held(*second_.GetWorldState())) << item.name;
}

// A joiner follows the room away from the project it had open: that
// project never was the room's, and its closing leaves the room's items
// (the first user's) alone; a project the room showed empties them.
TEST_F(ProjectPlacementRoomTest, OnlyAProjectTheRoomShowedEmptiesTheRoomsItemsAsItCloses) {
  std::vector<testing_support::SharedProjectItem> items = testing_support::SharedProjectItems();
  std::erase_if(items, [](const testing_support::SharedProjectItem& item) { return item.name == "mesh transform"; });
  const std::vector<Core*> room{&first_, &second_};
  const auto heldByFirst = [&](bool held) {
    return std::all_of(items.begin(), items.end(), [&](const testing_support::SharedProjectItem& item) {
      return item.held(*first_.GetWorldState()) == held;
    });
  };
  struct Case {
    const char* shown;
    bool kept;
    const char* what;
  } const cases[] = {
      {"", true, "a project open before joining"},
      {"local", false, "a project the room showed"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // The project open before (the fixture's, or the last case's) has had
    // its say before the first user shares.
    second_.CloseProjects();
    for (int frame = 0; frame < 30; ++frame) multiplayer_test::StepLocalRoom(room, [] {});
    auto* project = new VoxelProject(&second_);
    project->Init();
    project->SetProjectName("local");
    second_.SetProject(project);
    for (const testing_support::SharedProjectItem& item : items) item.share(*first_.GetMultiplayerClient());
    ASSERT_TRUE(multiplayer_test::StepLocalRoomUntil(room, [] {}, [&] { return heldByFirst(true); },
                                                     "every shared item back at the first user"));
    KeepRoomItemsOfUnsharedProjects(second_, SharedProjectNames{each.shown, ""});
    second_.CloseProjects();
    if (each.kept) {
      for (int frame = 0; frame < 90; ++frame) multiplayer_test::StepLocalRoom(room, [] {});
      for (const testing_support::SharedProjectItem& item : items)
        EXPECT_TRUE(item.held(*first_.GetWorldState())) << item.name;
    } else {
      EXPECT_TRUE(multiplayer_test::StepLocalRoomUntil(room, [] {}, [&] { return heldByFirst(false); },
                                                       "every shared item gone for the first user"));
    }
  }
}

}  // namespace
