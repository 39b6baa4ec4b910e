// The Core's construction and the frame's update and draw run as numbered
// step tables: the steps come in their order, each at its number names the
// service it makes or runs, and a step without its function is a seam
// docs/seams.md lists (and a listed step has none), so a step left empty or
// filled shows here.
#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core.h"
#include "support/seamlist.h"
#include "vqapplication.h"

// Named: the test files of a batch share one anonymous namespace.
namespace step_tables {

struct Named {
  int number;
  const char* service;
};

// Services at their steps of the Core's construction: the libraries first,
// the event hub before everything that listens to it, the world state
// before its client, the cloud handlers after the account they follow.
const Named kCreationServices[] = {
    {1, "font styles"},       {2, "VolumeLibrary"},     {10, "QuestionLibrary"},
    {12, "legacy local database import"},               {13, "NQ::EventManager"},
    {25, "MenuStateMachine"}, {27, "UserAuthenticator"}, {34, "VRSelector"},
    {35, "CardManager"},      {46, "StateSync::WorldState"}, {47, "MultiplayerClient"},
    {56, "NNGListener"},      {65, "S3Handler"},        {67, "SSMHandler"},
    {74, "NQ::CameraFreeFlightController"},             {75, "GLVideoMemoryQuery"},
};

// The services at their steps of the frame's update, in the order they run.
const Named kUpdateServices[] = {
    {1, "UsageReporter"},       {3, "VR back end"},      {4, "MultiplayerClient"},
    {6, "HUD, ConfettiManager"}, {8, "AudioScene"},       {10, "VR world transform"},
    {12, "Tutorial, ObjectScene"}, {13, "camera controller"}, {14, "VirtualDisplay"},
    {15, "NarrationPlayer, LearningModuleState, LearningModuleRecorderState"},
    {16, "PresentationManager"}, {19, "CaptureManager, Podium"}, {22, "ScreenSaver"},
    {25, "transform exchange"},  {26, "Toolchain"},       {29, "UserGeometrySync"},
    {30, "MenuStateMachine, DroneCamera, Teleprompter, VRSelector, RoomManager"},
    {33, "tracking space"},      {35, "S3Handler, DDEHandler, MP4Decoder"},
};

// The drawing: GUI textures, pending captures, the HUD, the octree
// patches, every view, the head to the room, then the window.
const Named kDrawServices[] = {
    {2, "GUI preparation"}, {3, "CaptureManager"}, {4, "HUD"},          {7, "octree patches"},
    {8, "every view"},      {9, "head transform"}, {10, "present"},     {15, "monitor overlay"},
};

// Steps that run without a function of their own: the frame's facts (the
// capture mode among them) are read once before the update's steps, and
// DrawAll stops at the iconified step itself.
const std::set<std::pair<std::string, int>> kStepsRunByTheLoop = {{"update", 2}, {"draw", 5}};

void ExpectInOrderNaming(const std::vector<StepTableEntry>& steps, const Named* named, size_t count) {
  for (size_t index = 0; index < steps.size(); ++index)
    EXPECT_EQ(steps[index].number, static_cast<int>(index) + 1) << "steps are numbered in their running order";
  for (size_t index = 0; index < count; ++index) {
    const int number = named[index].number;
    ASSERT_LE(number, static_cast<int>(steps.size()));
    EXPECT_NE(std::string(steps[number - 1].what).find(named[index].service), std::string::npos)
        << "step " << number << " is \"" << steps[number - 1].what << "\", not " << named[index].service;
  }
}

std::set<std::pair<std::string, int>> ListedSteps() {
  const boost::filesystem::path repository = boost::filesystem::path(VELQUOR_TESTS_SOURCE_DIR) / "..";
  std::set<std::pair<std::string, int>> listed;
  for (const SeamList::Row& row : SeamList::Read(repository / SeamList::kPath)) {
    if (row.kind != "step") continue;
    const size_t space = row.key.find(' ');
    listed.insert({row.key.substr(0, space), std::stoi(row.key.substr(space + 1))});
  }
  return listed;
}

TEST(FrameStepTablesTest, StepsRunInTheirOrderEachNamingItsService) {
  ExpectInOrderNaming(Core::CreationSteps(), kCreationServices, std::size(kCreationServices));
  EXPECT_EQ(Core::CreationSteps().size(), 75u);
  ExpectInOrderNaming(vqApplication::UpdateSteps(), kUpdateServices, std::size(kUpdateServices));
  EXPECT_EQ(vqApplication::UpdateSteps().size(), 35u);
  ExpectInOrderNaming(vqApplication::DrawSteps(), kDrawServices, std::size(kDrawServices));
  EXPECT_EQ(vqApplication::DrawSteps().size(), 16u);
}

TEST(FrameStepTablesTest, EveryEmptyStepIsAListedSeamAndEveryListedStepIsEmpty) {
  const std::set<std::pair<std::string, int>> listed = ListedSteps();
  for (const auto& [table, steps] :
       {std::pair{std::string("core"), Core::CreationSteps()}, std::pair{std::string("update"), vqApplication::UpdateSteps()},
        std::pair{std::string("draw"), vqApplication::DrawSteps()}}) {
    for (const StepTableEntry& step : steps) {
      const std::pair<std::string, int> key{table, step.number};
      if (kStepsRunByTheLoop.count(key)) {
        EXPECT_FALSE(step.filled) << table << " " << step.number;
        continue;
      }
      if (step.filled) {
        EXPECT_FALSE(listed.count(key)) << table << " step " << step.number << " (" << step.what
                                        << ") runs now: take its row off the seam list";
      } else {
        EXPECT_TRUE(listed.count(key)) << table << " step " << step.number << " (" << step.what
                                       << ") has no function and no row in the seam list";
      }
    }
  }
}

}  // namespace step_tables
