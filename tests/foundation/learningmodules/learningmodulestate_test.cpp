// The learning-module player: files it refuses, the numbering of
// multiple-choice runs and the voice answers' names, stepping forward,
// back and to an entry, the exercises that wait outside VR, and the host's
// play and stop callbacks.
#include "foundation/learningmodules/learningmodulestate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "foundation/learningmodules/controllerexercise.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/learningmodules/optionspromptexercise.h"
#include "foundation/learningmodules/promptexercise.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "foundation/learningmodules/recordingmoduleservices.h"
#include "foundation/learningmodules/voiceexercise.h"
#include "misc/csharpcallback.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace exercise_test {
namespace {

namespace fs = boost::filesystem;
using testing::ElementsAre;

// Stands in for the host's callback and counts its calls, so a test can tell "not called" from
// "called once" or "called twice".
class ModuleCallbackCounter : public CSharpCallback {
 public:
  void PerformVoidCallback() override { ++calls; }
  int calls = 0;
};

class LearningModuleStateTest : public ExerciseTest {
 protected:
  // Hands the player the addresses of two members. By the time this body runs all members are
  // constructed, although both counters are declared after player_.
  LearningModuleStateTest() {
    player_.SetLearningModulePlayCallback(&played_);
    player_.SetLearningModuleStopCallback(&stopped_);
  }

  // Runs a module of `exercises` as a presentation would.
  void Run(const std::vector<std::shared_ptr<IExercise>>& exercises, const std::string& name = "Module") {
    // The module is a local that ends with this call, while the exercises are held by shared
    // pointers. Tests can therefore inspect the very objects the player is running.
    LearningModule module(name);
    for (const std::shared_ptr<IExercise>& exercise : exercises)
      module.AddExercise(LearningModule::ExerciseInfo(exercise));
    player_.RunPresentationLearningModule(module);
  }
  // A file of the narration library, written in ProgramData.
  void AddFile(const std::string& name, const std::string& bytes) {
    // Writes the bytes and then lists the file under its name with the extension, which is the key
    // the player's lookup needs. Tests create RedirectedUserFolders first, so the write lands in
    // the redirected folders.
    const fs::path relative = fs::path("narration") / (name + ".vqa");
    NQ::FileHandle file = NQ::FileSystem::OpenFile(relative, NQ::IFile::FILE_WRITE, NQ::Location::ProgramData);
    ASSERT_TRUE(file.Valid());
    file.Write(bytes.data(), bytes.size());
    file.Close();
    module_->files[name + ".vqa"] = relative;
  }

  std::shared_ptr<RecordingModuleServices> module_ = std::make_shared<RecordingModuleServices>();
  LearningModuleState player_{nullptr, module_};
  ModuleCallbackCounter played_;
  ModuleCallbackCounter stopped_;
};

std::shared_ptr<MultipleChoiceExercise> ModuleQuestion() { return std::make_shared<MultipleChoiceExercise>(); }

// The counterpart to ModuleQuestion: an exercise that waits until the user is in VR, where a
// question runs anywhere. Tests mix the two to tell waiting from running.
std::shared_ptr<ControllerExercise> ModuleButtons() {
  return std::make_shared<ControllerExercise>(nullptr, "Press", "", 1,
                                              std::vector<ControllerExercise::ButtonEvent>{{1, 4, false}});
}

TEST_F(LearningModuleStateTest, AModuleThatDoesNotOpenOrHoldsNothingIsNamedInTheLogWithTheCause) {
  testing_support::RedirectedUserFolders folders;
  // Built from a list of characters because the content has zero bytes, and a string made from a
  // plain literal would end at the first one.
  AddFile("Empty", std::string{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Two cases go through RunLearningModule and two through LoadFromVQA, which reports failure by
  // returning a module with an empty name. The name in each case is also the text its log line
  // must contain.
  const struct {
    const char* name;
    std::function<void()> load;
  } cases[] = {
      {"Empty", [&] { player_.RunLearningModule("Empty"); }},
      {"Unlisted", [&] { player_.RunLearningModule("Unlisted"); }},
      {"Missing.vqa", [&] { EXPECT_EQ(player_.LoadFromVQA("Missing.vqa", false).GetName(), ""); }},
      {"Absent.vqa", [&] { EXPECT_EQ(player_.LoadFromVQA("Absent.vqa").GetName(), ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew in each pass, so the newline count below covers one load and not the ones
    // before it.
    testing_support::LogCapture log;
    c.load();
    const std::string logged = log.Text();
    EXPECT_THAT(logged, testing::HasSubstr(c.name));
    // Exactly one newline means one log line per failure. A cause reported both where it occurs
    // and again by the caller would count as 2.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  }
}

TEST_F(LearningModuleStateTest, FilesTooShortDamagedOrUnlistedFailToRunAndChangeNothing) {
  testing_support::RedirectedUserFolders folders;
  const std::string empty{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  AddFile("Empty", empty);
  // One prompt entry cut inside its prompt.
  AddFile("Cut", std::string{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 'a'});
  testing_support::LogCapture log;
  // Three different failures, a module without exercises, a damaged file and a name not in the
  // list, end in the same warning to the user. The log tells them apart.
  for (const char* name : {"Empty", "Cut", "Unlisted"}) player_.RunLearningModule(name);
  EXPECT_THAT(module_->warnings, ElementsAre("Failed to run learning module 3000", "Failed to run learning module 3000",
                                             "Failed to run learning module 3000"));
  EXPECT_TRUE(log.Contains("IO Error. Failed on Read")) << log.Text();
  EXPECT_FALSE(player_.IsRunning());
  // A failed run must leave the presentation as it was and must not tell the host that playing
  // began. These zeros also prove that the counts of 1 further down come from the good module
  // alone.
  EXPECT_EQ(module_->presentationClears, 0);
  EXPECT_EQ(played_.calls, 0);
  EXPECT_EQ(player_.LoadFromVQA("Cut.vqa").GetName(), "") << "a damaged file loads as the default module";

  LearningModule good("Good");
  good.AddExercise(LearningModule::ExerciseInfo(ModuleQuestion()));
  ASSERT_EQ(good.WriteFile(std::string("Good")), "narration/Good.vqa");
  // The fake library does not notice new files, so the path WriteFile returned is listed by hand
  // under its file name.
  module_->files["Good.vqa"] = "narration/Good.vqa";
  player_.RunLearningModule("Good");
  EXPECT_TRUE(player_.IsRunning());
  EXPECT_EQ(player_.GetCurrentLearningModuleName(), "Good");
  EXPECT_EQ(module_->presentationClears, 1);
  EXPECT_EQ(module_->podiumReloads, 1);
  EXPECT_EQ(played_.calls, 1);
}

// WriteFile keeps a name's slashes and control characters out of the file
// name; the narration library lists the file under that name.
TEST_F(LearningModuleStateTest, AModuleRunsByTheNameItWasWrittenUnder) {
  testing_support::RedirectedUserFolders folders;
  LearningModule module("Week 1/2: cells");
  module.AddExercise(LearningModule::ExerciseInfo(ModuleQuestion()));
  const std::string written = module.WriteFile(module.GetName());
  // The slash turns into an underscore while the colon stays, so "Week 1/2: cells" is written as
  // "Week 1_2: cells.vqa".
  ASSERT_EQ(written, "narration/Week 1_2: cells.vqa");
  module_->files[fs::path(written).filename().string()] = written;  // as the library lists it
  // Runs by the unaltered name. The lookup has to apply the same replacement as WriteFile, or it
  // would search for a key with a slash and find nothing.
  player_.RunLearningModule(module.GetName());
  EXPECT_TRUE(player_.IsRunning());
  EXPECT_THAT(module_->warnings, testing::IsEmpty());
}

TEST_F(LearningModuleStateTest, MultipleChoiceRunsAreNumberedAndVoiceAnswersCountedPerStart) {
  const std::vector<std::shared_ptr<MultipleChoiceExercise>> questions = {
      ModuleQuestion(), ModuleQuestion(), ModuleQuestion(), ModuleQuestion(), ModuleQuestion()};
  auto firstVoice = std::make_shared<VoiceExercise>();
  auto secondVoice = std::make_shared<VoiceExercise>();
  // The prompt exercise splits the five questions into two runs. Numbering starts again after it,
  // so the questions read 1 to 3 of 3 and then 1 to 2 of 2.
  Run({questions[0], questions[1], questions[2], std::make_shared<PromptExercise>(), questions[3], questions[4],
       firstVoice, secondVoice},
      "../Quiz: 1");
  std::vector<std::pair<int32_t, int32_t>> numbers;
  for (const auto& question : questions)
    numbers.emplace_back(question->GetSequence(), question->GetTotalSequenceCount());
  EXPECT_THAT(numbers,
              ElementsAre(std::pair(1, 3), std::pair(2, 3), std::pair(3, 3), std::pair(1, 2), std::pair(2, 2)));

  // The path is made of the module name, a counter and the time. "../Quiz: 1" is reduced to "Quiz
  // 1", without dots, slash or colon, so it cannot climb out of the folder. The counter covers
  // voice answers, not entries: the seventh entry gets 0.
  const std::string first = firstVoice->GetSavePath();
  EXPECT_THAT(first, testing::MatchesRegex("Quiz 1_0_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.wav"))
      << "the module name never leaves Documents";
  std::string second = secondVoice->GetSavePath();
  ASSERT_EQ(second.size(), first.size());
  // "Quiz 1_" is seven characters long, so index 7 holds the counter. Setting it back to 0 must
  // make both paths equal, which also requires both to carry the same time.
  EXPECT_EQ(second[7], '1');
  second[7] = '0';
  EXPECT_EQ(second, first) << "only the counter differs";
  EXPECT_EQ(firstVoice->GetSaveLocation(), NQ::Location::Documents);
}

TEST_F(LearningModuleStateTest, OutsideVRAQuestionRunsAndItsTimeGrowsWhileAControllerExerciseWaits) {
  module_->inVR = false;
  auto question = ModuleQuestion();
  auto buttons = ModuleButtons();
  Run({question, buttons});
  // The frame that starts the question already counts towards its time: 0.25 + 0.5 gives the 0.75
  // expected below.
  player_.Update(0.25);
  player_.Update(0.5);
  EXPECT_TRUE(question->GetIsStarted());
  EXPECT_FLOAT_EQ(question->GetResults().elapsedTimeSeconds, 0.75f);

  question->Complete();
  // One Update both leaves the finished question and reaches the controller exercise. Out of VR
  // that exercise becomes current without starting, so the frame's 0.1 seconds are not added to
  // its time.
  player_.Update(0.1);
  EXPECT_EQ(player_.GetCurrentExercise(), buttons) << "a completed exercise hands over in the same frame";
  EXPECT_FALSE(buttons->GetIsStarted());
  EXPECT_FLOAT_EQ(buttons->GetResults().elapsedTimeSeconds, 0.0f);
  // Guards the back() below, which is undefined on an empty container.
  ASSERT_FALSE(module_->texts.empty());
  EXPECT_EQ(module_->texts.back(),
            "Please enter VR to complete this exercise.\nTo skip the exercise, press the  <b>></b>  button. 500");

  module_->inVR = true;
  player_.Update(0.1);
  EXPECT_TRUE(buttons->GetIsStarted());
}

TEST_F(LearningModuleStateTest, StepsBackResetOrStopAtTheFirstAndForwardPastTheLastStopsOnce) {
  auto first = ModuleQuestion();
  auto last = std::make_shared<PromptExercise>();
  Run({first, last});
  EXPECT_EQ(played_.calls, 1);
  player_.Update(0.1);
  ASSERT_TRUE(first->GetIsStarted());

  // The argument decides what happens on the first entry, where there is nothing to go back to:
  // false restarts that entry, true stops the module, as the later call shows.
  player_.GoToPreviousExercise(false);
  EXPECT_TRUE(player_.IsRunning());
  EXPECT_EQ(player_.GetCurrentExercise(), first);
  EXPECT_FALSE(first->GetIsCompleted()) << "completed, then reset to start afresh";
  EXPECT_FALSE(first->GetIsStarted());

  // Moving on completes the current exercise even though the reset left it unstarted, so stepping
  // forward does not depend on an Update in between.
  player_.GoToNextExercise();
  EXPECT_TRUE(first->GetIsCompleted());
  EXPECT_EQ(player_.GetCurrentExercise(), last);
  player_.GoToPreviousExercise(false);
  EXPECT_EQ(player_.GetCurrentExercise(), first);
  EXPECT_FALSE(first->GetIsCompleted()) << "the previous exercise is reset";

  player_.GoToPreviousExercise(true);
  EXPECT_FALSE(player_.IsRunning());
  EXPECT_EQ(player_.GetCurrentExercise(), nullptr);
  EXPECT_EQ(stopped_.calls, 1);

  // The same exercise objects are run a second time. Two steps forward pass the last entry, which
  // stops the module and takes the stop count from 1 to 2.
  Run({first, last});
  player_.GoToNextExercise();
  player_.GoToNextExercise();
  EXPECT_TRUE(last->GetIsCompleted());
  EXPECT_FALSE(player_.IsRunning());
  EXPECT_EQ(stopped_.calls, 2);
  // With the module already stopped, a frame, a step and another Stop must all be without effect.
  // Any of them reaching the stop callback again would raise the count to 3.
  player_.Update(0.1);
  player_.GoToNextExercise();
  player_.Stop();
  EXPECT_EQ(stopped_.calls, 2) << "the stop callback runs once per stop";
  EXPECT_EQ(player_.GetCurrentLearningModuleName(), "Module") << "the loaded module stays";
}

TEST_F(LearningModuleStateTest, TheLastExerciseCompletedEndsRunningAtOnceAndTheModuleInTheNextFrame) {
  auto only = ModuleQuestion();
  Run({only});
  player_.Update(0.1);
  only->Complete();
  // IsRunning turns false as soon as the last exercise is complete, but the entries and the stop
  // callback wait for the next Update. A false result therefore does not yet mean that the host
  // has been told.
  EXPECT_FALSE(player_.IsRunning());
  EXPECT_NE(player_.GetCurrentExercise(), nullptr) << "the entries stay until the next frame";
  EXPECT_EQ(stopped_.calls, 0);
  player_.Update(0.1);
  EXPECT_EQ(player_.GetCurrentExercise(), nullptr);
  EXPECT_EQ(stopped_.calls, 1);
}

// A module a host builds from the exercise library shares the library's
// exercises: what a run shows must not become what the library and the
// module file keep, nor what the next run scores against.
TEST_F(LearningModuleStateTest, RunsShowTheirOwnPromptAndLeaveTheAuthoredOneToFilesAndTheNextRun) {
  // The authored wording differs on purpose from what a run shows for this button event, "Press
  // Trigger", so the checks can tell the two texts apart.
  auto buttons = std::make_shared<ControllerExercise>(nullptr, "Squeeze the trigger", "", 1,
                                                      std::vector<ControllerExercise::ButtonEvent>{{1, 4, false}});
  auto look = std::make_shared<PromptExercise>(nullptr, "Look at the cell", "");
  LearningModule module("Lesson");
  module.AddExercise(LearningModule::ExerciseInfo(buttons));
  module.AddExercise(LearningModule::ExerciseInfo(look));
  // Two passes over the same module and exercises: anything the first run left behind in a prompt
  // would show up in the second.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    module_->inVR = run == 0;  // the second run's controller exercise waits and is skipped
    player_.RunPresentationLearningModule(module);
    player_.Update(0.1);
    // In VR the run replaces the authored prompt with its own instruction. In the second pass the
    // exercise is still waiting and its shown prompt is empty.
    EXPECT_EQ(buttons->GetPrompt(), run == 0 ? "Press Trigger" : "");
    player_.GoToNextExercise();
    player_.Update(0.1);
    // Each run must wrap the authored text and not the text shown last time, or the second pass
    // would give "[[Look at the cell]]".
    EXPECT_EQ(look->GetPrompt(), "[Look at the cell]") << "wrapped once, whatever ran before";
    player_.Stop();
    // The explanation quotes the authored prompt, also in the second pass, where this exercise was
    // skipped without ever starting.
    EXPECT_EQ(buttons->GetResults().explanation, "\"Squeeze the trigger\"");
    EXPECT_EQ(look->GetResults().explanation, "\"Look at the cell\"");
  }
  // Taken after both runs: the record and the JSON must still hold the authored texts. std::get
  // throws if an entry is of another type, so the order of the entries is checked as well.
  const LearningModuleRecord record = module.ToRecord();
  EXPECT_EQ(std::get<ControllerExerciseRecord>(record.exercises[0].exercise).prompt, "Squeeze the trigger");
  EXPECT_EQ(std::get<PromptExerciseRecord>(record.exercises[1].exercise).prompt, "Look at the cell");
  EXPECT_EQ(buttons->GetAsJson()["prompt"].asString(), "Squeeze the trigger");
  EXPECT_EQ(look->GetAsJson()["prompt"].asString(), "Look at the cell");
  look->SetPrompt("Look again");
  EXPECT_EQ(look->GetPrompt(), "Look again") << "a host's new prompt is shown until the next run wraps it";
}

// Back on a module's first exercise closes its question or survey page
// and stops the module, which stops that exercise again: the menu the page
// covered must stay.
TEST_F(LearningModuleStateTest, BackOnTheFirstPageStopsTheModuleAndLeavesTheMenuItCovered) {
  constexpr int kCoveredMenu = 3;
  // Three ways for a page to be open: a question with another to follow on the same page, a
  // question alone, and an options prompt, whose page belongs to a different exercise type.
  const std::vector<std::vector<std::shared_ptr<IExercise>>> modules = {
      {ModuleQuestion(), ModuleQuestion()},
      {ModuleQuestion()},
      {std::make_shared<OptionsPromptExercise>(), ModuleQuestion()}};
  for (const auto& exercises : modules) {
    SCOPED_TRACE(exercises.size());
    // The menu stack and the pop count belong to the fixture and outlive a pass, so each module
    // starts from one covered menu and no pops.
    services_->menus = {kCoveredMenu};
    services_->pops = 0;
    Run(exercises);
    player_.Update(0.1);
    ASSERT_EQ(services_->menus.size(), 2u) << "the first exercise's page over the menu";
    player_.GoToPreviousExercise(true);
    EXPECT_FALSE(player_.IsRunning());
    EXPECT_THAT(services_->menus, ElementsAre(kCoveredMenu));
    // The exercise is stopped twice, once by the step back and once by the module, yet only one
    // pop may happen. A second would take away the covered menu.
    EXPECT_EQ(services_->pops, 1);
  }
  services_->menus = {kCoveredMenu};
  Run({ModuleQuestion(), ModuleQuestion()});
  // No Update has run, so the page was never opened and the stack holds just the covered menu.
  // Stop must not pop on the assumption that a question always has a page.
  player_.Stop();
  EXPECT_THAT(services_->menus, ElementsAre(kCoveredMenu)) << "a question stopped before its page opened";
}

// The podium's jump from a question in the middle of its run to another
// exercise: the question page, kept for the run's next question, closes.
TEST_F(LearningModuleStateTest, AJumpOutOfAQuestionRunClosesItsPage) {
  constexpr int kCoveredMenu = 3;
  services_->menus = {kCoveredMenu};
  auto first = ModuleQuestion();
  auto second = ModuleQuestion();
  // Entries 0 and 1 form one run, the prompt at 2 ends it, and the question at 3 is a run of its
  // own. The jumps below cross each of these borders.
  Run({first, second, std::make_shared<PromptExercise>(), ModuleQuestion()});
  player_.Update(0.1);
  ASSERT_EQ(services_->menus.size(), 2u);
  player_.GoToExercise(1);
  EXPECT_EQ(services_->menus.size(), 2u) << "on to the run's next question, on the same page";
  player_.Update(0.1);
  // Returns to the first question so that the next jump leaves from the middle of the run, with
  // entry 1 still to come and the page kept open for it.
  player_.GoToExercise(0);
  player_.Update(0.1);
  player_.GoToExercise(2);
  EXPECT_TRUE(first->GetIsCompleted());
  EXPECT_THAT(services_->menus, ElementsAre(kCoveredMenu));
  player_.Update(0.1);
  player_.GoToExercise(3);
  // The page opens with the Update that starts the question, not with the jump, so a frame is
  // needed before the stack is counted.
  player_.Update(0.1);
  EXPECT_EQ(services_->menus.size(), 2u) << "a question of its own run opens the page again";
  player_.Stop();
  EXPECT_THAT(services_->menus, ElementsAre(kCoveredMenu));
}

TEST_F(LearningModuleStateTest, PressesReachOnlyARunningExerciseAndThePodiumMovesToAnEntry) {
  const auto controller = std::make_shared<NQ::VR::FakeController>("right", 1);
  // Before any module is loaded a press has nowhere to go: both calls return false and need no
  // current exercise.
  EXPECT_FALSE(player_.OnPress(controller, nullptr, NQ::VR::IController::Trigger));
  EXPECT_FALSE(player_.OnUnpress(controller, nullptr, NQ::VR::IController::Trigger));
  EXPECT_FALSE(player_.HasExercises());

  auto first = ModuleQuestion();
  auto second = ModuleQuestion();
  auto third = ModuleQuestion();
  Run({first, second, third});
  EXPECT_TRUE(player_.HasExercises());
  // Completed beforehand so that the reset is visible: after the jump the entry must be incomplete
  // again, while the entry jumped away from becomes completed.
  third->Complete();
  player_.GoToExercise(2);
  EXPECT_TRUE(first->GetIsCompleted());
  EXPECT_EQ(player_.GetCurrentExercise(), third);
  EXPECT_FALSE(third->GetIsCompleted()) << "the entry starts afresh";
  // With three entries the valid indexes are 0 to 2, so 3 is the first one out of range. It must
  // neither move the player nor stop the module.
  player_.GoToExercise(3);
  EXPECT_EQ(player_.GetCurrentExercise(), third) << "an index past the entries does nothing";
  player_.Stop();
  EXPECT_FALSE(player_.HasExercises()) << "a stopped module stays loaded but has no exercise in progress";
  Run({first});
  EXPECT_TRUE(player_.HasExercises());
  player_.GoToNextExercise();
  EXPECT_FALSE(player_.HasExercises()) << "nor one whose last exercise ended";
}

}  // namespace
}  // namespace exercise_test
