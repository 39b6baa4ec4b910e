#include "screensaver.h"

#include <gtest/gtest.h>

#include <set>

#include "exhibitstation.h"

namespace {

using Entry = VolumeLibrary::LibraryEntry;

Entry MakeEntry(const std::string& name, const std::string& notes, const std::string& path = "") {
  Entry entry;
  entry.name = name;
  entry.notes = notes;
  entry.path = path.empty() ? "/lib/" + name + ".json" : path;
  return entry;
}

// A station whose scene changes are recorded; opening a project makes it
// the one on show.
class FakeStation : public ExhibitStation {
 public:
  bool UsesHeadset() override { return headset; }
  glm::vec3 GetHeadPosition() override { return head; }
  bool IsHeadsetWorn() override { return worn; }
  bool IsDesktopCameraMoving() override { return cameraMoving; }
  bool HasProject() override { return !project.empty(); }
  std::string GetProjectName() override { return project; }
  std::vector<Entry> GetLibraryEntries() override { return entries; }
  std::string GetExhibitKeywords() override { return keywords; }
  bool IsAProjectFile(const std::string& path) override { return path.ends_with(".json"); }
  void StartAttractLoop() override { ++loopStarts; }
  void HandOverToVisitor() override { ++handOvers; }
  void RestartKeyFramePath() override { ++pathRestarts; }
  // A broken project does not open, and the one on show before is gone.
  void OpenExhibitProject(const std::string& name) override {
    opened.push_back(name);
    project = broken.count(name) ? "" : name;
  }
  void PrepareForVisitors() override { ++preparations; }

  bool headset = true, worn = false, cameraMoving = false;
  glm::vec3 head{0.0f};
  std::string project, keywords;
  std::vector<Entry> entries;
  std::set<std::string> broken;
  int loopStarts = 0, handOvers = 0, pathRestarts = 0, preparations = 0;
  std::vector<std::string> opened;
};

// Runs `seconds` of frames of 0.1 s.
void RunFor(ScreenSaver& saver, float seconds) {
  for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) saver.Update(0.1f);
}

TEST(ScreenSaverTest, FifteenIdleSecondsStartTheLoopAndSmallHeadMovesDoNotDelayIt) {
  FakeStation station;
  station.project = "shown";
  ScreenSaver saver(&station);
  saver.SetIsExhibitMode(true);
  EXPECT_EQ(station.preparations, 1);
  RunFor(saver, 10.0f);
  station.head.x += 0.004f;  // below the idle threshold: still idle
  RunFor(saver, 4.9f);
  EXPECT_FALSE(saver.GetIsScreenSaverOn());
  RunFor(saver, 0.2f);
  EXPECT_TRUE(saver.GetIsScreenSaverOn());
  EXPECT_EQ(station.loopStarts, 1);
}

TEST(ScreenSaverTest, AHeadMoveAboveTheIdleThresholdRestartsTheCount) {
  FakeStation station;
  station.project = "shown";
  ScreenSaver saver(&station);
  RunFor(saver, 10.0f);
  station.head.x += 0.006f;
  RunFor(saver, 14.0f);
  EXPECT_FALSE(saver.GetIsScreenSaverOn());
  RunFor(saver, 1.1f);
  EXPECT_TRUE(saver.GetIsScreenSaverOn());
}

TEST(ScreenSaverTest, WhileTheLoopRunsOnlyALargeMoveHandsOverToTheVisitor) {
  FakeStation station;
  station.project = "shown";
  ScreenSaver saver(&station);
  RunFor(saver, 15.0f);
  ASSERT_TRUE(saver.GetIsScreenSaverOn());
  station.head = {0.03f, 0.0f, 0.0f};  // from where the loop started
  RunFor(saver, 1.0f);
  EXPECT_TRUE(saver.GetIsScreenSaverOn());
  station.head = {0.06f, 0.0f, 0.0f};
  saver.Update(0.1f);
  EXPECT_FALSE(saver.GetIsScreenSaverOn());
  EXPECT_EQ(station.handOvers, 1);
}

TEST(ScreenSaverTest, OnTheDesktopTheCameraControlsAreTheMovement) {
  FakeStation station;
  station.headset = false;
  station.project = "shown";
  ScreenSaver saver(&station);
  RunFor(saver, 15.0f);
  ASSERT_TRUE(saver.GetIsScreenSaverOn());
  station.head = {5.0f, 0.0f, 0.0f};  // the head plays no part
  saver.Update(0.1f);
  EXPECT_TRUE(saver.GetIsScreenSaverOn());
  station.cameraMoving = true;
  saver.Update(0.1f);
  EXPECT_FALSE(saver.GetIsScreenSaverOn());
}

TEST(ScreenSaverTest, PuttingTheHeadsetOnRestartsTheCameraPathOnce) {
  FakeStation station;
  ScreenSaver saver(&station);
  saver.Update(0.1f);
  station.worn = true;
  RunFor(saver, 1.0f);
  station.worn = false;
  saver.Update(0.1f);
  station.worn = true;
  saver.Update(0.1f);
  EXPECT_EQ(station.pathRestarts, 2);
}

TEST(ScreenSaverTest, KeywordProjectsAlternateEveryThirtyEightSeconds) {
  FakeStation station;
  station.keywords = "museum, demo";
  station.entries = {MakeEntry("first", "a demo scan"), MakeEntry("second", "lab data"),
                     MakeEntry("third", "demo")};
  ScreenSaver saver(&station);
  RunFor(saver, 15.0f);
  ASSERT_TRUE(saver.GetIsScreenSaverOn());
  saver.Update(0.1f);  // nothing on show: the first project opens at once
  EXPECT_EQ(station.opened, (std::vector<std::string>{"first"}));
  RunFor(saver, 37.8f);
  EXPECT_EQ(station.opened.size(), 1u);
  RunFor(saver, 0.3f);
  RunFor(saver, 38.1f);  // frame times of 0.1 s sum to a hair under 38 after 380 frames
  EXPECT_EQ(station.opened, (std::vector<std::string>{"first", "third", "first"}));
}

// Exhibit mode switched off by a host while the loop runs ends the loop as
// a visitor would: nothing of it stays on (the volumes' substitute heads,
// the intro, the full-detail drawing all follow GetIsScreenSaverOn), and
// switched on again it waits its full idle time.
TEST(ScreenSaverTest, SwitchingExhibitModeOffEndsTheLoop) {
  FakeStation station;
  station.project = "shown";
  ScreenSaver saver(&station);
  saver.SetIsExhibitMode(true);
  RunFor(saver, 15.0f);
  ASSERT_TRUE(saver.GetIsScreenSaverOn());
  saver.SetIsExhibitMode(false);
  EXPECT_FALSE(saver.GetIsScreenSaverOn());
  EXPECT_EQ(station.handOvers, 1);
  saver.SetIsExhibitMode(false);  // already off: no second hand-over
  EXPECT_EQ(station.handOvers, 1);

  RunFor(saver, 10.0f);  // the frame does not update the saver while off; a host might
  saver.SetIsExhibitMode(true);
  RunFor(saver, 14.5f);
  EXPECT_FALSE(saver.GetIsScreenSaverOn());
  RunFor(saver, 0.6f);
  EXPECT_TRUE(saver.GetIsScreenSaverOn());
  EXPECT_EQ(station.loopStarts, 2);
}

// A keyword project that does not open (a damaged file) is not asked for
// again every frame, and does not keep the loop from the others: the loop
// moves on to the next one at once, and once none of them opened it waits
// for the next turn.
TEST(ScreenSaverTest, AProjectThatDoesNotOpenIsPassedOver) {
  struct Case {
    std::vector<std::string> broken;
    std::vector<std::string> openedInFirstTurn;
  };
  const Case cases[] = {
      {{"first"}, {"first", "second"}},
      {{"first", "second"}, {"first", "second", "third"}},
      {{"first", "second", "third"}, {"first", "second", "third"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken.size());
    FakeStation station;
    station.keywords = "demo";
    station.entries = {MakeEntry("first", "demo"), MakeEntry("second", "demo"), MakeEntry("third", "demo")};
    station.broken = {c.broken.begin(), c.broken.end()};
    ScreenSaver saver(&station);
    RunFor(saver, 15.0f);
    ASSERT_TRUE(saver.GetIsScreenSaverOn());
    RunFor(saver, 37.0f);
    EXPECT_EQ(station.opened, c.openedInFirstTurn);
  }

  // The next turn goes on after the one on show, past the broken one.
  FakeStation station;
  station.keywords = "demo";
  station.entries = {MakeEntry("first", "demo"), MakeEntry("second", "demo"), MakeEntry("third", "demo")};
  station.broken = {"first"};
  station.project = "third";
  ScreenSaver saver(&station);
  RunFor(saver, 15.0f);
  RunFor(saver, 38.2f);
  EXPECT_EQ(station.opened, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(station.project, "second");
}

TEST(ScreenSaverTest, KeywordsSplitAtCommasAndLoseTheirBlanks) {
  EXPECT_EQ(SplitExhibitKeywords("museum, demo"), (std::vector<std::string>{"museum", "demo"}));
  EXPECT_EQ(SplitExhibitKeywords("a,, b ,c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitExhibitKeywords(""), (std::vector<std::string>{""}));
}

TEST(ScreenSaverTest, TheWalkMakesAtMostOneRound) {
  const auto isProjectFile = [](const std::string& path) { return path.ends_with(".json"); };
  const std::vector<Entry> library = {MakeEntry("a", "demo"), MakeEntry("b", "x"),
                                      MakeEntry("c", "demo"), MakeEntry("d", "demo", "/lib/d.tif")};
  struct Case {
    std::vector<Entry> entries;
    std::string current;
    std::string keywords;
    std::optional<std::string> next;
  };
  const std::vector<Case> cases = {
      {library, "", "demo", "a"},
      {library, "a", "demo", "c"},
      {library, "c", "demo", "a"},      // wraps round; d is no project file
      {library, "b", "", "c"},          // empty setting: every project file
      {library, "a", "nowhere", std::nullopt},
      {{MakeEntry("a", "demo")}, "a", "demo", std::nullopt},  // only the one on show
      {{}, "", "demo", std::nullopt},                          // empty library
      {{}, "gone", "demo", std::nullopt},
      {library, "not in library", "demo", std::nullopt},
      {{MakeEntry("a", "x"), MakeEntry("b", "x")}, "", "demo", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseNextExhibitProject(c.entries, c.current, SplitExhibitKeywords(c.keywords),
                                       isProjectFile),
              c.next)
        << c.current << " / " << c.keywords;
}

TEST(ScreenSaverTest, AnEmptyLibraryEndsTheWalkWithoutOpeningAnything) {
  FakeStation station;
  ScreenSaver saver(&station);
  RunFor(saver, 15.0f);
  RunFor(saver, 80.0f);
  EXPECT_TRUE(saver.GetIsScreenSaverOn());
  EXPECT_TRUE(station.opened.empty());
}

}  // namespace
