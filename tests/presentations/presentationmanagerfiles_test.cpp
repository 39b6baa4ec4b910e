// Reading presentation files (scrambled, damaged), checking their projects
// and durations, converting one presentation in the frame updates and all
// of the libraries' items in the background job.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationfixture.h"
#include "taskmanager/taskmanager.h"

using testing::ElementsAre;
using testing::Pair;
using testing_support::FileBytes;
using testing_support::MakeModule;
using testing_support::MakeNarration;
using testing_support::MakePresentation;
using testing_support::RecordingBuilder;

namespace {

using Manager = PresentationManager;

// Tests that work on stored files and on both ways of converting: the single conversion, driven by
// RunFrames alone, and the job over all libraries, which also needs the main-thread queue and
// therefore RunJob.
class PresentationFilesTest : public testing_support::PresentationFixture {
 protected:
  // Frames of the player, the manager and the main-thread queue until the
  // job has ended (or ten seconds).
  void RunJob(const std::function<void()>& eachFrame = [] {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The time limit turns a job that hangs into a failed check instead of a test run that never
    // ends.
    while (manager_->IsConvertingAll() && std::chrono::steady_clock::now() < deadline) {
      // The job posts its starts to this queue. If it were not emptied here, the items would never
      // begin and the loop would run into the deadline.
      TaskManager::GetInstance().Update();
      RunFrames(1);
      eachFrame();
      // The pause gives the background thread time to go on between two frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(manager_->IsConvertingAll()) << "the job did not end";
  }
  void AddNarrationFile(const std::string& name) {
    NarrationFile file;
    // Version 4 is older than the current format, so the job has something to convert in this
    // file.
    file.header.formatVersion = 4;
    file.narration.recording = RecordingBuilder().Packet(0.0).Masks(1).Build();
    core_.GetNarrationLibrary()->CreateNarrationFile(file, name);
  }
};

TEST_F(PresentationFilesTest, AScrambledFileOpensWithTheKeyOnly) {
  PresentationFile plain = MakePresentation("talk", 5, {MakeNarration("A", 2)}, {0});
  PresentationFile scrambled = plain;
  // The two records differ in this flag alone, which lets the bytes be compared at the end.
  scrambled.header.SetEncrypted(true);
  AddFile("talk", testing_support::ScrambledFileBytes(scrambled, "secret"));
  // Without the key the result is an empty record and a log entry, not an exception.
  EXPECT_TRUE(Stored("talk").narrations.empty());
  EXPECT_TRUE(log_.Contains("Cannot open encrypted presentation talk without key."));
  Library().SetEncryptionKey("secret");
  PresentationFile back = Stored("talk");
  EXPECT_TRUE(back.header.IsEncrypted()) << "the record remembers it was scrambled";
  // The flag is part of the written header, so it has to be cleared before the bytes can match
  // those of the plain record.
  back.header.SetEncrypted(false);
  EXPECT_EQ(FileBytes(back), FileBytes(plain));
  EXPECT_FALSE(log_.Contains("secret")) << "the key is never logged";
}

TEST_F(PresentationFilesTest, AFileCutInItsThirdNarrationPlaysTwoAndIsNeverWrittenBack) {
  PresentationFile::Narration longer = MakeNarration("C", 1);
  RecordingBuilder frames;
  // A hundred frames make the last narration long enough to lose 500 bytes while the two before it
  // stay whole.
  for (int i = 0; i < 100; ++i) frames.Packet(i * 0.1).Masks(i);
  longer.narrationRecording = frames.Build();
  const std::string whole = FileBytes(MakePresentation("Cut", 4, {MakeNarration("A", 1), MakeNarration("B", 1), longer},
                                                       {0, 0, 0}));
  const std::string cut = whole.substr(0, whole.size() - 500);
  // Added whole, then cut in the library (an import refuses a cut file).
  AddFile("Cut", whole);
  // The stream is a temporary, destroyed at the end of this statement. The file is thus flushed
  // and closed before the manager reads it.
  std::ofstream((folders_.Root() / "programdata/Velquor/presentation/Cut.vqp").string(), std::ios::binary) << cut;
  ASSERT_TRUE(manager_->PlayPresentation("Cut"));
  EXPECT_TRUE(log_.Contains("Failed to open narration \"Cut.vqp\" because its file is corrupt: "));
  // The order still names three narrations, but the show must end after the second, the last one
  // that could be read.
  services_->FinishNarration();
  manager_->Update(0.0);
  services_->FinishNarration();
  manager_->Update(0.0);
  EXPECT_THAT(services_->played, ElementsAre("A", "B"));
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
  // Drops what playing may have recorded, so that the check below sees the warnings of the
  // conversion alone.
  services_->warnings.clear();
  EXPECT_FALSE(manager_->ConvertPresentationToNewFormat("Cut.vqp"));
  EXPECT_THAT(services_->warnings, ElementsAre(Pair("Invalid or Corrupt Narration File", 3000)));
  EXPECT_TRUE(services_->conversions.empty());
  // Writing the record back would save the two readable narrations and lose the rest for good, so
  // the file must stay as it was, byte for byte.
  EXPECT_EQ(testing_support::ReadWhole(folders_.Root() / "programdata/Velquor/presentation/Cut.vqp"), cut);
}

TEST_F(PresentationFilesTest, ProjectsMissingFromTheVolumeLibraryAreNamedWithAWarning) {
  PresentationFile record = MakePresentation("Tour", 5, {MakeNarration("A", 1.5), MakeNarration("B", 2.5)}, {0, 0});
  record.projects = {{"Heart", "no-such-hash", ""}};
  Add(record);
  // A project is looked up by its hash and reported by its name.
  EXPECT_THAT(manager_->CheckProjects("Tour.vqp"), ElementsAre("Heart"));
  EXPECT_THAT(services_->warnings, ElementsAre(Pair("You are missing projects \nshown in this presentation", 3000)));
  // An unknown file gives an empty list here and a duration of 0 below, so neither result alone
  // proves that the file exists.
  EXPECT_TRUE(manager_->CheckProjects("Unknown.vqp").empty());
  EXPECT_FLOAT_EQ(manager_->GetPresentationDuration("Tour.vqp"), 4.0f);
  EXPECT_EQ(manager_->GetPresentationDuration("Unknown.vqp"), 0.0f);
}

TEST_F(PresentationFilesTest, APresentationWithoutNarrationsIsRewrittenAtOnce) {
  Add(MakePresentation("Modules", 4, {}, {1}, {MakeModule("Quiz")}));
  Add(MakePresentation("Current", 5, {MakeNarration("A", 1)}, {0}));
  ASSERT_TRUE(manager_->PlayPresentation("Current"));
  EXPECT_FALSE(manager_->ConvertPresentationToNewFormat("Modules.vqp")) << "not while a show plays";
  EXPECT_EQ(Stored("Modules").header.formatVersion, 4);
  manager_->ClearState();
  // With no narration to replay, the new version is written inside the call; no frame is run
  // before the check.
  EXPECT_TRUE(manager_->ConvertPresentationToNewFormat("Modules.vqp"));
  EXPECT_EQ(Stored("Modules").header.formatVersion, 5);
  EXPECT_EQ(Stored("Modules").learningModules.size(), 1u);
  // A current file counts as success, so the return value does not tell whether anything was
  // rewritten.
  EXPECT_TRUE(manager_->ConvertPresentationToNewFormat("Current.vqp"));
  EXPECT_TRUE(log_.Contains("Presentation 'Current' is already in new format"));
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
}

TEST_F(PresentationFilesTest, AnOrderlessPresentationGetsAnOrderAndItsNarrationsConvertedOneByOne) {
  Add(MakePresentation("Old", 2, {MakeNarration("A", 1), MakeNarration("B", 1), MakeNarration("C", 1)}));
  ASSERT_TRUE(manager_->ConvertPresentationToNewFormat("Old.vqp"));
  EXPECT_EQ(manager_->GetState(), Manager::Converting);
  // The order, one narration item for each narration, is filled in as the conversion starts,
  // before the first frame.
  EXPECT_THAT(manager_->GetCurrentPresentationOrder(),
              ElementsAre(PresentationFile::NarrationItem, PresentationFile::NarrationItem,
                          PresentationFile::NarrationItem));
  // The length of 3 s instead of 1 s marks the replacement, so it can be recognised in the stored
  // file at the end.
  PresentationFile::Narration converted = MakeNarration("A", 3);
  converted.narrationFormatVersion = 5;
  manager_->UpdateCurrentNarration(converted);
  // The name does not match the current narration A, so this one is logged and dropped. Had it
  // been taken, the stored length would be 1 s.
  manager_->UpdateCurrentNarration(MakeNarration("Other", 1));
  EXPECT_TRUE(log_.Contains("PresentationIndex out of sync, we shouldn't be here"));
  // The frames carry the conversion through all three narrations; the file is checked in its new
  // version once the manager is idle again.
  RunFrames(6);
  EXPECT_EQ(manager_->GetState(), Manager::Idle);
  ASSERT_EQ(services_->conversions.size(), 3u);
  EXPECT_EQ(services_->conversions[2].name, "C");
  const PresentationFile stored = Stored("Old");
  EXPECT_EQ(stored.header.formatVersion, 5);
  EXPECT_EQ(stored.presentationOrder.size(), 3u);
  EXPECT_EQ(NarrationPlayer::GetTrueRecordingDuration(stored.narrations[0].narrationRecording), 3.0f)
      << "the converted narration replaced the old one";
}

TEST_F(PresentationFilesTest, TheJobConvertsEveryItemInTurnWithItsProgress) {
  // Three presentations of one narration each and the two narration files below make the total of
  // 5 in the progress.
  for (const char* name : {"P1", "P2", "P3"}) Add(MakePresentation(name, 4, {MakeNarration(name, 1)}, {0}));
  AddNarrationFile("N1");
  AddNarrationFile("N2");
  services_->openProjects = {"Heart", ""};
  manager_->ConvertAllPresentationsToNewFormat();
  RunJob();
  EXPECT_EQ(services_->projectClosings, 1) << "the open projects close first";
  std::vector<std::pair<int, int>> progress;
  std::vector<float> percentages;
  for (const auto& conversion : services_->conversions) {
    progress.push_back(conversion.progress);
    percentages.push_back(conversion.percentage);
  }
  EXPECT_THAT(progress, ElementsAre(Pair(1, 5), Pair(2, 5), Pair(3, 5), Pair(4, 5), Pair(5, 5)));
  // The percentage counts the items already finished: the third of five starts at 2 / 5, or 40. It
  // reaches 100 only after the last one, as checked below.
  EXPECT_THAT(percentages, ElementsAre(0.0f, 20.0f, 40.0f, 60.0f, 80.0f));
  // Narration files come after the presentations, and the name of the last item remains readable
  // when the job is over.
  EXPECT_EQ(services_->conversions.back().name, "N2");
  EXPECT_EQ(manager_->GetConversionName(), "N2.vqn");
  EXPECT_EQ(manager_->GetConversionPercentage(), 100.0f);
  EXPECT_EQ(Stored("P3").header.formatVersion, 5);
}

TEST_F(PresentationFilesTest, ACancelFinishesTheItemUnderWayAndSkipsTheRest) {
  for (const char* name : {"P1", "P2", "P3"}) Add(MakePresentation(name, 4, {MakeNarration(name, 1)}, {0}));
  AddNarrationFile("N1");
  manager_->ConvertAllPresentationsToNewFormat();
  RunJob([this] {
    // The second recorded conversion means that P2 is under way. The check of the flag keeps the
    // cancel from being repeated while it is pending.
    if (services_->conversions.size() == 2 && !manager_->IsConversionCancelPending()) manager_->CancelConversion();
  });
  // Neither P3 nor N1 may start after the cancel.
  ASSERT_EQ(services_->conversions.size(), 2u);
  EXPECT_EQ(Stored("P2").header.formatVersion, 5) << "the item under way is finished";
  EXPECT_EQ(Stored("P3").header.formatVersion, 4);
  EXPECT_FALSE(manager_->IsConversionCancelPending()) << "the job lowers the flag";
  // The percentage ends at 100 after a cancel too, so it does not tell whether all items were
  // converted.
  EXPECT_EQ(manager_->GetConversionPercentage(), 100.0f);
}

TEST_F(PresentationFilesTest, DestroyingTheManagerEndsARunningJob) {
  Add(MakePresentation("P1", 4, {MakeNarration("P1", 1)}, {0}));
  manager_->ConvertAllPresentationsToNewFormat();
  EXPECT_TRUE(manager_->IsConvertingAll());
  // No frame has run yet, so the job is destroyed while its first start may still wait in the
  // queue. The queue belongs to the TaskManager singleton and outlives the manager.
  manager_.reset();
  // The start the job posted finds the manager gone.
  TaskManager::GetInstance().Update();
}

}  // namespace
