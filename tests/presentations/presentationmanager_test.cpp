// Playing presentations item by item: the accessors over the order, the
// start checks, the advance in Update and the end of the show, moving
// between items, the timeline (elapsed time, thumbnails, seeking) and
// whether a narration opens other projects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "datalibraries/iexercise.h"
#include "datalibraries/volumelibrary.h"
#include "presentations/presentationfixture.h"
#include "support/projectmodule.h"

using testing::ElementsAre;
using testing_support::MakeModule;
using testing_support::MakeNarration;
using testing_support::MakePresentation;

namespace {

using Manager = PresentationManager;

// An exercise whose completion the test sets.
class CompletableExercise : public IExercise {
 public:
  void Init(Core*) override {}
  bool GetIsFailable() const override { return false; }
  Json::Value GetAsJson() const override { return Json::Value(); }
  bool LoadFromJson(const Json::Value&) override { return false; }
  // The overrides above only satisfy the interface. Completion is the one thing the tests vary,
  // and it is written straight to the m_completed inherited from IExercise.
  void SetCompleted(bool completed) { m_completed = completed; }
};

// Tests of a running show. They work without real playback: services_ and menus_ record what the
// manager asks for, and a test changes their fields to say that a narration or module has ended,
// then calls Update to let the manager react.
class PresentationPlaybackTest : public testing_support::PresentationFixture {
 protected:
  // Durations 10, 20 and 30 s; the order (0, 1, 0, 0).
  void PlayTimeline(uint16_t version = 5) {
    // In the order 0 is a narration and 1 a module. On the timeline A covers 0 to 10 s, Quiz takes
    // no time at 10 s, B covers 10 to 30 s and C 30 to 60 s. The seek and elapsed time tests rely
    // on these sums.
    PresentationFile record = MakePresentation(
        "Timeline", version, {MakeNarration("A", 10), MakeNarration("B", 20), MakeNarration("C", 30)}, {0, 1, 0, 0},
        {MakeModule("Quiz")});
    // The key is the time inside narration C, so this thumbnail stands at 34 s of the show.
    record.narrations[2].seekThumbnails[4.0] = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 1));
    Add(record);
    // A failed ASSERT leaves this helper only; the calling test would still go on to its own
    // checks.
    ASSERT_TRUE(manager_->PlayPresentation("Timeline"));
  }
};

TEST_F(PresentationPlaybackTest, StoppingAnIdleOrConvertingManagerChangesNothing) {
  manager_->StopPlaying(true);
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
  EXPECT_FALSE(manager_->GetIsPendingPlay());
  Add(MakePresentation("Old", 4, {MakeNarration("A", 1)}, {0}));
  // Conversion of a version 4 record with a narration needs frame updates. As none is run here,
  // the manager stays in Converting for the checks below.
  ASSERT_TRUE(manager_->ConvertPresentationToNewFormat("Old.vqp"));
  ASSERT_EQ(manager_->GetState(), Manager::Converting);
  manager_->StopPlaying(true);
  manager_->ClearState();
  EXPECT_EQ(manager_->GetState(), Manager::Converting) << "a conversion is left alone";
  // Neither the idle stop nor the one during the conversion may report a stopped show.
  EXPECT_EQ(stopCallback_.count, 0);
}

TEST_F(PresentationPlaybackTest, ScenesAreNamedAndCompletedByTheirPlaceInTheOrder) {
  // The last item has the kind 7, which is neither narration nor module. It still counts as an
  // item and takes a position, but its name is empty.
  Add(MakePresentation("Show", 5, {MakeNarration("First", 1.5), MakeNarration("Second", 2.5)}, {0, 1, 0, 7},
                       {MakeModule("Quiz")}));
  ASSERT_TRUE(manager_->PlayPresentation("Show"));
  EXPECT_FLOAT_EQ(manager_->GetCurrentPlayingPresentationDuration(), 4.0f);
  EXPECT_EQ(manager_->GetCurrentPresentationNumberOfItems(), 4);
  // The argument is a position in the order, not a narration number: position 2 holds the second
  // narration because the module stands between the two.
  EXPECT_EQ(manager_->GetSceneName(2), "Second");
  EXPECT_EQ(manager_->GetSceneName(1), "Quiz");
  EXPECT_EQ(manager_->GetSceneName(3), "");
  // With four items the valid positions are 0 to 3. Both accessors throw outside the range instead
  // of returning a default.
  EXPECT_THROW(manager_->GetSceneName(4), std::out_of_range);
  EXPECT_THROW(manager_->IsSceneCompleted(-1), std::out_of_range);
  // A module item is completed once every exercise its module ran is.
  EXPECT_TRUE(manager_->IsSceneCompleted(1)) << "a module without exercises";
  auto first = std::make_shared<CompletableExercise>();
  auto second = std::make_shared<CompletableExercise>();
  // The exercises are looked up by module name at the time of the question, so completing one
  // below changes the answer without any Update.
  menus_->exercises["Quiz"] = {first, second};
  first->SetCompleted(true);
  EXPECT_FALSE(manager_->IsSceneCompleted(1)) << "one exercise still open";
  second->SetCompleted(true);
  EXPECT_TRUE(manager_->IsSceneCompleted(1));
  // A narration counts as completed once the show has reached its position. At position 1 the item
  // at 2 is still open; at position 2 it is completed, although it has not been played.
  manager_->MoveIndexesForward(1);
  EXPECT_FALSE(manager_->IsSceneCompleted(2));
  manager_->MoveIndexesForward(2);
  EXPECT_TRUE(manager_->IsSceneCompleted(2));
  // Moving the indexes neither starts the show again nor reloads the podium; both counts come from
  // the single PlayPresentation.
  EXPECT_EQ(playCallback_.count, 1);
  EXPECT_EQ(menus_->podiumReloads, 1);
}

TEST_F(PresentationPlaybackTest, AnOrderlessPresentationPlaysItsNarrationsInOrderAndEndsWithThePrompt) {
  Add(MakePresentation("Old", 2, {MakeNarration("A", 1), MakeNarration("B", 1), MakeNarration("C", 1)}));
  // The second argument is the item to start with, so A is skipped and does not appear in the list
  // of played narrations below.
  ASSERT_TRUE(manager_->PlayPresentation("Old", 1));
  EXPECT_EQ(manager_->GetPresentationIndex(), 1);
  EXPECT_EQ(manager_->GetCurrentPresentationNumberOfItems(), 3);
  // The manager learns of the end only in its next Update. Each step therefore needs the pair of
  // FinishNarration and Update.
  services_->FinishNarration();
  manager_->Update(0.0);
  EXPECT_EQ(manager_->GetPresentationIndex(), 2);
  EXPECT_EQ(manager_->GetState(), Manager::Playing);
  manager_->Update(0.0);
  EXPECT_EQ(manager_->GetPresentationIndex(), 2) << "nothing moves while the narration plays";
  services_->FinishNarration();
  manager_->Update(0.0);
  EXPECT_THAT(services_->played, ElementsAre("B", "C"));
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
  ASSERT_EQ(menus_->prompts.size(), 1u);
  EXPECT_EQ(menus_->prompts[0].message, "You have completed the narration.");
  EXPECT_EQ(menus_->prompts[0].title, "End of Narration");
  EXPECT_THAT(menus_->prompts[0].options, ElementsAre("", "Ok", ""));
  EXPECT_EQ(stopCallback_.count, 1);
  EXPECT_TRUE(manager_->GetCurrentPresentation().narrations.empty()) << "the record is dropped at the end";
}

TEST_F(PresentationPlaybackTest, TheDashboardHearsEachChangeOfTheShowWhileItIsReportedTo) {
  Add(MakePresentation("Show", 5, {MakeNarration("A", 1), MakeNarration("B", 1)}, {0, 0}));
  ASSERT_TRUE(manager_->PlayPresentation("Show"));
  // This Update comes before reporting is switched on. The change to playing must not be lost by
  // it: the first Update after the switch still reports it.
  manager_->Update(0.0);
  EXPECT_TRUE(services_->statuses.empty()) << "a device that does not report tells nothing";
  services_->reportsToDashboard = true;
  manager_->Update(0.0);
  // A second Update without a change adds no status, which is why the expected list has a single
  // entry for the first playing stretch.
  manager_->Update(0.0);
  services_->state = 3;
  manager_->Update(0.0);
  services_->state = 2;
  manager_->Update(0.0);
  // The step from the first narration to the second is no change for the dashboard, since the show
  // keeps playing. Only the end of the second one, on the last item, adds the ended status.
  services_->FinishNarration();
  manager_->Update(0.0);
  manager_->Update(0.0);
  services_->FinishNarration();
  manager_->Update(0.0);
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
  EXPECT_THAT(services_->statuses, ElementsAre(Manager::kDashboardPlaying, Manager::kDashboardPaused,
                                               Manager::kDashboardPlaying, Manager::kDashboardEnded));
  ASSERT_TRUE(manager_->PlayPresentation("Show"));
  // The stopped status is sent by StopPlaying itself; no Update follows before the check.
  manager_->StopPlaying();
  EXPECT_EQ(services_->statuses.back(), Manager::kDashboardStopped);
}

// A module's exercises open their projects by name; the presentation pairs
// each name with the project file's hash, and the library here knows the
// file by another name after a rename. Two projects that traded names
// trade them once, not twice.
TEST_F(PresentationPlaybackTest, AModulesExercisesOpenTheProjectsUnderTheNamesTheLibraryGivesTheirHashes) {
  VolumeLibrary& volumes = *core_.GetVolumeLibrary();
  // The library calls h1 Other and h2 Cortex, while the presentation below calls h1 Brain and h2
  // Other. The name Other thus means a different project on each side.
  for (const auto& [name, hash] : {std::pair{"Other", "h1"}, std::pair{"Cortex", "h2"}}) {
    VolumeLibrary::LibraryEntry entry;
    entry.name = name;
    entry.path = std::string("/projects/") + name + ".vqg";
    volumes.PutEntry(entry, hash);
  }
  const LearningModuleRecord module = testing_support::ModuleNaming("Quiz", {"Brain", "Other", "Gone", ""});
  PresentationFile record = MakePresentation("Moved", 5, {}, {1}, {module});
  // Brain goes through h1 to Other, and Other through h2 to Cortex. Replacing names one after
  // another in the same text would turn Brain into Other and then into Cortex. Gone has a hash the
  // library lacks and keeps its name, as does the empty entry.
  record.projects = {{"Brain", "h1", ""}, {"Other", "h2", ""}, {"Gone", "h3", ""}, {"", "", ""}};
  Add(record);
  ASSERT_TRUE(manager_->PlayPresentation("Moved"));
  ASSERT_EQ(menus_->moduleRecords.size(), 1u);
  // Each of the four names turns up three times because the module refers to a project in three
  // places, and all of them must be translated.
  EXPECT_THAT(testing_support::NamesInModule(menus_->moduleRecords[0]),
              ElementsAre("Other", "Other", "Other", "Cortex", "Cortex", "Cortex", "Gone", "Gone", "Gone", "", "",
                          ""));
  EXPECT_THAT(testing_support::NamesInModule(Stored("Moved").learningModules.at(0)),
              ElementsAre("Brain", "Brain", "Brain", "Other", "Other", "Other", "Gone", "Gone", "Gone", "", "", ""))
      << "the file keeps the names it was made with";
}

TEST_F(PresentationPlaybackTest, AModuleRunsUntilItStopsAndTheNextNarrationFollows) {
  PlayTimeline();
  services_->FinishNarration();
  manager_->Update(0.0);
  EXPECT_THAT(menus_->modules, ElementsAre("Quiz"));
  EXPECT_TRUE(manager_->IsRunningLearningModule());
  EXPECT_FLOAT_EQ(manager_->GetElapsedSeconds(), 10.0f) << "a module stands at the end of the narrations before it";
  // The module is still running, so this Update must leave the position at 1.
  manager_->Update(0.0);
  EXPECT_EQ(manager_->GetPresentationIndex(), 1);
  menus_->moduleRunning = false;
  manager_->Update(0.0);
  EXPECT_EQ(manager_->GetPresentationIndex(), 2);
  EXPECT_THAT(services_->played, ElementsAre("A", "B"));
  // The elapsed time of the show is the length of the narrations before the item plus the player's
  // own time: 10 s for A and 5 s into B give 15 s.
  services_->elapsed = 5.0;
  EXPECT_FLOAT_EQ(manager_->GetElapsedSeconds(), 15.0f);
}

TEST_F(PresentationPlaybackTest, PresentationsThatCannotPlayAreRefusedWithAWarning) {
  Add(MakePresentation("Newer", 5, {MakeNarration("A", 1)}, {0}));
  PresentationFile newer = Stored("Newer");
  newer.header.minBuildNumber = 200;
  Library().UpdatePresentationFile(newer);
  // The build is compared on each play: 100 is below the required 200 and is refused, while 0
  // switches the check off for the same record.
  core_.SetBuildNumber(100);
  EXPECT_FALSE(manager_->PlayPresentation("Newer"));
  core_.SetBuildNumber(0);
  EXPECT_TRUE(manager_->PlayPresentation("Newer")) << "a build without a number plays everything";
  EXPECT_FALSE(manager_->PlayPresentation("Nowhere"));
  services_->narrationsStart = false;
  EXPECT_FALSE(manager_->PlayPresentation("Newer"));
  EXPECT_EQ(manager_->GetState(), Manager::Idle) << "a narration that does not start ends the show";
  using Warning = std::pair<std::string, int>;
  // Three calls are refused but two warnings are recorded, so one of the refusals is silent.
  EXPECT_THAT(services_->warnings, ElementsAre(Warning("Update Required", 3000),
                                               Warning("Invalid or Corrupt Narration File", 3000)));
}

TEST_F(PresentationPlaybackTest, NextOnTheLastItemStopsTheNarrationAndTheNextUpdateEndsTheShow) {
  PlayTimeline();
  manager_->SetPresentationIndex(3);
  // There is no item after position 3, so the index stays and the state remains Playing until
  // Update handles the end. Code that calls this must not expect Idle right away.
  manager_->PlayNextPresentationItem();
  EXPECT_EQ(manager_->GetState(), Manager::Playing);
  EXPECT_EQ(manager_->GetPresentationIndex(), 3);
  manager_->Update(0.0);
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
  EXPECT_EQ(menus_->prompts.size(), 1u);
  manager_->PlayPresentation("Timeline");
  manager_->PlayPreviousPresentationItem();
  EXPECT_THAT(services_->played, ElementsAre("A", "C", "A", "A")) << "previous at the first item restarts it";
}

TEST_F(PresentationPlaybackTest, TheTimelinePlacesTimesInNarrationsAndSeeksAcrossItems) {
  PlayTimeline();
  // 25 s lies in B, which starts at 10 s, so the player is sent to 15 s. The item changes from 0
  // to 2 without running the module between them.
  EXPECT_TRUE(manager_->Seek(25.0));
  EXPECT_EQ(manager_->GetPresentationIndex(), 2);
  EXPECT_THAT(services_->played, ElementsAre("A", "B"));
  EXPECT_THAT(services_->seeks, ElementsAre(15.0));
  services_->elapsed = 5.0;
  manager_->SetPresentationIndex(3);
  EXPECT_FLOAT_EQ(manager_->GetElapsedSeconds(), 35.0f);
  EXPECT_TRUE(manager_->Seek(-1.0));
  EXPECT_EQ(manager_->GetPresentationIndex(), 0);
  EXPECT_EQ(services_->seeks.back(), -1.0) << "a time before the start goes to the player as it is";
  // 60 s equals 10 + 20 + 30, the first time that no narration covers. The show ends, and the next
  // Seek is refused because nothing is playing.
  EXPECT_TRUE(manager_->Seek(60.0));
  EXPECT_EQ(manager_->GetState(), Manager::Idle) << "seeking to the end ends the show";
  EXPECT_FALSE(manager_->Seek(1.0));
  EXPECT_TRUE(log_.Contains("Presentation is not in correct state for seeking."));
}

// The podium's seek bar names the item with the time; its end is the last
// item at the show's whole length.
TEST_F(PresentationPlaybackTest, ASeekToTheEndThatNamesTheLastItemEndsTheShow) {
  // The recorder must exist before the show starts, so that a message box raised at any point of
  // the seek is caught.
  testing_support::MessageBoxRecorder boxes;
  PlayTimeline();
  // C starts at 30 s, so 60 s would be 30 s into it, its very end. The show has to end without
  // passing that time on to the player.
  EXPECT_TRUE(manager_->Seek(60.0, 3));
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
  EXPECT_TRUE(services_->seeks.empty());
  EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text);
}

TEST_F(PresentationPlaybackTest, SeekThumbnailsComeFromTheNarrationAtTheTime) {
  PlayTimeline();
  // 33 s is 3 s into C, and the thumbnail at 4 s is the first one not before it. At 35 s, 5 s into
  // C, none is left, and 60 s belongs to no narration; both give an empty raster.
  EXPECT_EQ(manager_->GetSeekThumbnail(33.0f).GetSize(), glm::ivec3(2, 2, 1));
  EXPECT_EQ(manager_->GetSeekThumbnail(35.0f).GetSize(), glm::ivec3(0)) << "every thumbnail is before the time";
  EXPECT_EQ(manager_->GetSeekThumbnail(60.0f).GetSize(), glm::ivec3(0));
}

TEST_F(PresentationPlaybackTest, ItemsAreChosenByPositionOrByNarrationNumber) {
  PlayTimeline();
  struct Case {
    int index;
    int position, narration, module;
  };
  // The narration and module numbers count the items of their kind before the position: before
  // position 3 stand A, Quiz and B, giving 2 and 1. Positions 4 and -1 are outside the order and
  // set all three back to 0, which shows because each follows a case with other values.
  for (const Case& c : {Case{3, 3, 2, 1}, Case{4, 0, 0, 0}, Case{2, 2, 1, 1}, Case{-1, 0, 0, 0}}) {
    manager_->MoveIndexesForward(c.index);
    EXPECT_EQ(manager_->GetPresentationIndex(), c.position) << c.index;
    EXPECT_EQ(manager_->GetCurrentNarrationIndex(), c.narration) << c.index;
    EXPECT_EQ(manager_->GetLearningModuleIndex(), c.module) << c.index;
  }
  // Unlike the position, this number skips modules: narration 1 is B at position 2. The call also
  // starts it.
  manager_->SetNarrationIndex(1);
  EXPECT_EQ(manager_->GetPresentationIndex(), 2);
  EXPECT_EQ(services_->played.back(), "B");
  manager_->SetNarrationIndex(3);
  EXPECT_EQ(manager_->GetState(), Manager::Idle) << "a narration beyond the list stops the show";
}

TEST_F(PresentationPlaybackTest, PresentationsBeforeVersionFourCannotSeek) {
  // The timeline is the same as in the other tests; the format version alone makes the seek fail,
  // before the player is asked.
  PlayTimeline(3);
  EXPECT_FALSE(manager_->Seek(25.0));
  EXPECT_TRUE(log_.Contains("Narration file with version 3 does not support seeking."));
  EXPECT_TRUE(services_->seeks.empty());
}

TEST_F(PresentationPlaybackTest, ANarrationChangesProjectsWhenItsOpeningFramesNameOthers) {
  using testing_support::RecordingBuilder;
  PresentationFile::Narration heart = MakeNarration("Heart", 5);
  // The frame that names Lung comes at 0.5 s, after the opening 0.1 s, so Heart is the project
  // that counts for this narration.
  heart.narrationRecording =
      RecordingBuilder().Packet(0.0).Project("Heart").Packet(0.2).Masks(3).Packet(0.5).Project("Lung").Build();
  PresentationFile::Narration brief = MakeNarration("Brief", 1);
  brief.narrationRecording = RecordingBuilder().Packet(0.0).Project("Heart").Packet(0.05).Project("Brain").Build();
  Add(MakePresentation("Projects", 5, {heart, brief}, {0, 0}));
  ASSERT_TRUE(manager_->PlayPresentation("Projects"));
  services_->openProjects = {"Heart", ""};
  EXPECT_FALSE(manager_->WillNarrationChangeProjects()) << "only the frames of the first 0.1 s count";
  services_->openProjects = {"Brain", ""};
  EXPECT_TRUE(manager_->WillNarrationChangeProjects());
  // Brief names Heart and then Brain at 0.05 s. The last name in the opening is compared, so with
  // Brain already open nothing changes.
  manager_->SetNarrationIndex(1);
  EXPECT_FALSE(manager_->WillNarrationChangeProjects()) << "a recording shorter than 0.1 s is replayed whole";
}

}  // namespace
