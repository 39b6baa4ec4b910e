// The learning-module recorder: which types record, waiting outside VR,
// the menus it marks, and a finished recording's way through "Save
// Question?" and the dictated "Save As" into the question list.
#include "foundation/learningmodules/learningmodulerecorderstate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/learningmodules/meshselectionexercise.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "foundation/learningmodules/recordingmoduleservices.h"

namespace exercise_test {
namespace {

using testing::ElementsAre;
using RecorderDirtyPair = std::pair<bool, bool>;

// The fixture drives a recorder by hand: no time passes except through Update calls. recorder_ and
// the tests share module_, so a switch set on it (inVR, menuOpen, librarySaves) reaches the
// recorder, and what the recorder asks for can be read back from it.
class LearningModuleRecorderStateTest : public ExerciseTest {
 protected:
  // Records a controller exercise of the trigger to its end.
  void RecordTrigger() {
    // RecordExercise asks for a type, and the next Update in VR starts it. That is why a frame
    // passes before the trigger is pressed and released.
    recorder_.RecordExercise(2);
    recorder_.Update(0.1);
    ASSERT_TRUE(recorder_.IsRunning());
    recorder_.OnPress(hand_, nullptr, NQ::VR::IController::Trigger);
    recorder_.OnUnpress(hand_, nullptr, NQ::VR::IController::Trigger);
    EXPECT_FALSE(recorder_.IsRunning()) << "finished before the next Update collects it";
    recorder_.Update(0.1);
  }
  // Needs at least one confirmation, since back() on an empty container is undefined. Tests call
  // it after a recording has been collected.
  const LearningModuleServices::Confirmation& LastPrompt() const { return module_->confirmations.back(); }

  // Declared before recorder_, because members are initialised in this order and recorder_ takes
  // module_ in its initialiser.
  std::shared_ptr<RecordingModuleServices> module_ = std::make_shared<RecordingModuleServices>();
  LearningModuleRecorderState recorder_{nullptr, module_};
  NQ::VR::IControllerPtr hand_ = std::make_shared<NQ::VR::FakeController>("right", 1);
};

TEST_F(LearningModuleRecorderStateTest, OnlyRecordableTypesStartAndOnlyOneAtATime) {
  // Type 1 cannot be recorded: the request leaves the recorder idle, and an idle recorder answers
  // a press with false.
  recorder_.RecordExercise(1);
  recorder_.Update(0.1);
  EXPECT_FALSE(recorder_.IsRunning());
  EXPECT_FALSE(recorder_.OnPress(hand_, nullptr, NQ::VR::IController::Trigger));

  module_->menuOpen = true;
  recorder_.RecordExercise(2, true);
  EXPECT_TRUE(recorder_.IsRunning());
  EXPECT_EQ(module_->menuButtonPresses, 1) << "the open menu closes";
  // The menu is opened again so that the next check means something. If the second request got as
  // far as closing it, the count would rise to 2.
  module_->menuOpen = true;
  recorder_.RecordExercise(6);
  EXPECT_EQ(module_->menuButtonPresses, 1) << "a second recording does not start";

  // Outside VR the recording already counts as running but has not begun: Update shows the hint
  // and leaves both menu marks unset.
  module_->inVR = false;
  recorder_.Update(0.1);
  EXPECT_THAT(module_->texts, ElementsAre("Please enter VR to record this exercise. 500"));
  EXPECT_EQ(recorder_.GetAreMenusDirty(), RecorderDirtyPair(false, false));
  module_->inVR = true;
  recorder_.Update(0.1);
  EXPECT_EQ(recorder_.GetAreMenusDirty(), RecorderDirtyPair(true, true)) << "the first frame in VR starts it";

  // Both marks are cleared by hand, so the pair seen after Stop must come from the Update that
  // follows it.
  recorder_.SetAreMenusDirty({false, false});
  recorder_.Stop();
  EXPECT_FALSE(recorder_.IsRunning());
  recorder_.Update(0.1);
  EXPECT_EQ(recorder_.GetAreMenusDirty(), RecorderDirtyPair(true, true));
  EXPECT_TRUE(module_->confirmations.empty()) << "a cancelled recording asks nothing";
  recorder_.RecordExercise(2);
  EXPECT_TRUE(recorder_.IsRunning()) << "idle again";
}

TEST_F(LearningModuleRecorderStateTest, AFinishedRecordingProposesAFreeTitleAndSavesOrDropsIt) {
  // Null entries are enough here, because a proposal depends on the titles taken. "Controller" and
  // "Controller_1" are in use, so the next free one is "Controller_2".
  module_->library["Controller"] = nullptr;
  module_->library["Controller_1"] = nullptr;
  RecordTrigger();
  ASSERT_EQ(module_->confirmations.size(), 1u);
  EXPECT_EQ(LastPrompt().title, "Save Question?");
  EXPECT_EQ(LastPrompt().message,
            "The question \"Controller_2\" will be saved<n>to the question list and can be deleted at any time.");
  EXPECT_EQ(LastPrompt().acceptText, "Save As");
  EXPECT_EQ(LastPrompt().declineText, "Cancel");
  EXPECT_EQ(LastPrompt().alternativeText, "Save");
  LastPrompt().alternative();
  // Checked with ASSERT before the lookup below, since operator[] would insert a null entry for an
  // absent title and the test would then call through it.
  ASSERT_EQ(module_->library.count("Controller_2"), 1u);
  EXPECT_EQ(module_->library["Controller_2"]->GetExerciseType(), 2);

  RecordTrigger();
  LastPrompt().decline();
  EXPECT_EQ(module_->library.size(), 3u) << "Cancel drops it";

  auto surface = std::make_shared<MeshSelectionExercise>();
  surface->SetProjectName("Brain");
  EXPECT_EQ(recorder_.ProposeTitle(*surface), "Brain_Surface Selection");
}

// A teacher whose question the library could not write is told so, by
// either way of saving; a saved one says nothing.
TEST_F(LearningModuleRecorderStateTest, AQuestionTheLibraryCannotSaveIsSaidOnTheDisplay) {
  // This save succeeds and takes the title "Controller", so the next proposal, and the first
  // warning, is "Controller_1".
  RecordTrigger();
  LastPrompt().alternative();
  EXPECT_TRUE(module_->warnings.empty());

  module_->librarySaves = false;
  RecordTrigger();
  LastPrompt().alternative();
  RecordTrigger();
  LastPrompt().accept();
  // The dictated text is set before accept runs, because accept is the step that reads it.
  module_->dictated = "Heart";
  module_->dictations.back().accept();
  const std::string notSaved =
      " could not be saved: the question list file cannot be written. It is listed until the engine closes. 5000";
  EXPECT_THAT(module_->warnings, ElementsAre("\"Controller_1\"" + notSaved, "\"Heart\"" + notSaved));
}

TEST_F(LearningModuleRecorderStateTest, SaveAsDictatesAFilteredTitleAndItsCancelAsksAgain) {
  RecordTrigger();
  LastPrompt().accept();
  ASSERT_EQ(module_->dictations.size(), 1u);
  const LearningModuleServices::Dictation dictation = module_->dictations[0];
  EXPECT_EQ(dictation.prompt, "Dictate new exercise title:");
  EXPECT_EQ(dictation.acceptText, "Save");
  EXPECT_EQ(dictation.declineText, "Cancel");
  EXPECT_FLOAT_EQ(dictation.silenceTimeout, 2.0f);
  EXPECT_EQ(dictation.filter("x\\/:*?\"<>|.y z"), "xy z");
  ASSERT_EQ(module_->afterTasks.size(), 1u);
  module_->afterTasks[0]();
  EXPECT_EQ(module_->dictationStatus, "Controller") << "the status line shows the proposal";

  // The title proposed earlier is taken while the dictation is open. Declining must work out a new
  // one, "Controller_1", and not reuse "Controller".
  module_->library["Controller"] = nullptr;
  dictation.decline();
  ASSERT_EQ(module_->confirmations.size(), 2u) << "Cancel brings the question back";
  LastPrompt().alternative();
  EXPECT_EQ(module_->library.count("Controller_1"), 1u) << "with a title proposed afresh";

  module_->dictated = "";
  dictation.accept();
  EXPECT_EQ(module_->library.size(), 2u) << "an empty title saves nothing";
  // The filter also applies on accept: "a/b:c.d" is stored as "abcd". The same text dictated next
  // finds that title taken and becomes "abcd_1".
  module_->dictated = "a/b:c.d";
  dictation.accept();
  module_->dictated = "abcd";
  dictation.accept();
  EXPECT_EQ(module_->library.count("abcd"), 1u);
  EXPECT_EQ(module_->library.count("abcd_1"), 1u) << "a dictated title is made unique too";
}

}  // namespace
}  // namespace exercise_test
