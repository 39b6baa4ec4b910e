// The reusable question dialog on the machine's three-button prompt: the
// request it hands over, the answers and the reset after them, a second
// Show, SetIsShowing, a request refused while a notice holds the view,
// and a request shown from inside an answer.
#include "virtualdisplay/confirmationprompt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menustates/promptmachinefixture.h"

namespace prompt_test {
namespace {

// Each test fills a dialog, shows it through the fixture's machine, and then checks both the
// dialog's own state and the elements on the prompt. A press does not answer at once: the answer
// runs in RunTasks, so what a callback did can be checked only after that call. The callbacks
// append a word to answers_, and comparing the whole list shows which one ran and how often.
class ConfirmationPromptTest : public PromptMachineTest {
 protected:
  // Sets no alternative, which makes it a two-button question. An answer empties the texts and
  // callbacks, so tests that ask again call this before each Show.
  void FillDeleteQuestion() {
    dialog_->SetTitleAndMessage("Are you sure you want to delete all tracking series?", "Delete Series?");
    dialog_->SetDeclineText("Cancel");
    dialog_->SetAcceptText("Delete");
    dialog_->SetDeclineCallback([this] { answers_.push_back("cancel"); });
    dialog_->SetAcceptCallback([this] { answers_.push_back("delete"); });
  }

  void SetUp() override {
    PromptMachineTest::SetUp();
    // The dialog keeps company with a machine and display held by the base class; as a member of
    // the derived class it is destroyed before the base's members are.
    dialog_ = std::make_unique<ConfirmationPrompt>(machine_.get(), &display_);
  }

  std::unique_ptr<ConfirmationPrompt> dialog_;
  std::vector<std::string> answers_;
};

TEST_F(ConfirmationPromptTest, TheQuestionShowsDeclineLeftAndAcceptRight) {
  FillDeleteQuestion();
  dialog_->Show();
  EXPECT_TRUE(dialog_->IsShowing());
  EXPECT_TRUE(PromptOpen());
  EXPECT_EQ(Text("promptTitle"), "Delete Series?");
  EXPECT_EQ(Text("promptLabel"), "Are you sure you want to delete all tracking series?");
  EXPECT_EQ(Text("option1Label"), "Cancel");
  EXPECT_EQ(Text("option2Label"), "Delete");
  EXPECT_TRUE(Shown("Option1Button"));
  EXPECT_TRUE(Shown("Option2Button"));
  EXPECT_FALSE(Shown("Option3Button")) << "two buttons without an alternative";
  EXPECT_LT(Anchor("Option1Button", kAnchorLeft), Anchor("Option2Button", kAnchorLeft));
}

TEST_F(ConfirmationPromptTest, AnAnswerRunsItsCallbackAndEmptiesAllButTheTitle) {
  const std::string options[] = {"promptOption1", "promptOption2"};
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    answers_.clear();
    FillDeleteQuestion();
    dialog_->Show();
    Press(option);
    RunTasks();
    // The one-element list also proves that the other button's callback stayed silent.
    EXPECT_EQ(answers_, std::vector<std::string>{option == "promptOption1" ? "cancel" : "delete"});
    EXPECT_FALSE(dialog_->IsShowing());
    EXPECT_FALSE(dialog_->HasCallbacks());
    EXPECT_EQ(dialog_->GetMessage(), "");
    EXPECT_EQ(dialog_->GetAcceptText(), "");
    EXPECT_EQ(dialog_->GetDeclineText(), "");
    EXPECT_EQ(dialog_->GetTitle(), "Delete Series?");
  }
}

// Two clicks reach the prompt before its answer runs (both hands, or the
// mouse and a hand, in one frame): the first one answers, the prompt is
// closed, and the second changes nothing.
TEST_F(ConfirmationPromptTest, AQuestionAnsweredTwiceRunsOnlyTheFirstAnswer) {
  struct Case {
    const char* first;
    const char* second;
    const char* answer;
  };
  // The same button twice, then both orders of two different ones. If the second press counted,
  // the middle case would give delete and cancel.
  for (const Case& c : {Case{"promptOption2", "promptOption2", "delete"},
                        Case{"promptOption2", "promptOption1", "delete"},
                        Case{"promptOption1", "promptOption2", "cancel"}}) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    answers_.clear();
    FillDeleteQuestion();
    dialog_->Show();
    Press(c.first);
    Press(c.second);
    // Runs after both presses on purpose: a run between them would close the prompt before the
    // second press arrived.
    RunTasks();
    EXPECT_EQ(answers_, std::vector<std::string>{c.answer});
    EXPECT_FALSE(dialog_->IsShowing());
  }
}

TEST_F(ConfirmationPromptTest, ASecondShowBeforeTheAnswerDoesNothing) {
  FillDeleteQuestion();
  dialog_->Show();
  // The root's address identifies the prompt on screen, so an equal pointer below means the second
  // Show did not replace it.
  const GUIElement* shown = machine_->GetPromptRoot();
  dialog_->SetTitleAndMessage("changed", "Changed");
  dialog_->Show();
  EXPECT_EQ(machine_->GetPromptRoot(), shown);
  EXPECT_EQ(Text("promptTitle"), "Delete Series?") << "the machine copied the request";
}

TEST_F(ConfirmationPromptTest, SetIsShowingFalseHidesThePromptAndRunsNothing) {
  FillDeleteQuestion();
  dialog_->Show();
  dialog_->SetIsShowing(false);
  // Gives any answer queued by the hiding a chance to run; without it the empty list below would
  // prove little.
  RunTasks();
  EXPECT_FALSE(dialog_->IsShowing());
  EXPECT_FALSE(PromptOpen());
  EXPECT_TRUE(answers_.empty());
  EXPECT_TRUE(dialog_->HasCallbacks()) << "nothing is emptied";
}

TEST_F(ConfirmationPromptTest, ARequestRefusedWhileANoticeIsUpStaysIdleAndShowsLater) {
  ASSERT_TRUE(machine_->ShowPrompt("Settings saved", 1.0f));
  FillDeleteQuestion();
  dialog_->Show();
  EXPECT_FALSE(dialog_->IsShowing());
  EXPECT_EQ(Text("promptTitle"), "Settings saved");
  // Eleven ticks of 0.1 s make 1.1 s, just past the notice's 1.0 s, with room for float rounding.
  for (int frame = 0; frame < 11; ++frame) machine_->OnTick(0.1f);
  ASSERT_FALSE(PromptOpen());
  // Shown again without refilling, so the refusal must have left the texts and callbacks in place.
  dialog_->Show();
  EXPECT_TRUE(dialog_->IsShowing());
  EXPECT_EQ(Text("promptTitle"), "Delete Series?");
}

TEST_F(ConfirmationPromptTest, ARequestShownFromInsideAnAnswerStaysOnScreen) {
  dialog_->SetTitleAndMessage("Save the photo?", "Save the photo?");
  dialog_->SetDeclineText("Cancel");
  dialog_->SetAcceptText("Save");
  dialog_->SetAlternativeText("Show on TV");
  dialog_->SetAcceptCallback([this] {
    dialog_->SetTitleAndMessage("Saved. Share it?", "Share?");
    dialog_->SetAcceptText("Share");
    // Replaces the accept callback while the old one is still running and has yet to call Show.
    dialog_->SetAcceptCallback([this] { answers_.push_back("share"); });
    dialog_->Show();
  });
  dialog_->SetDeclineCallback({});
  dialog_->SetAlternativeCallback([] {});
  dialog_->Show();
  EXPECT_TRUE(Shown("Option3Button")) << "the alternative adds the third button";
  EXPECT_FLOAT_EQ(Anchor("Option1Button", kAnchorWidth), 270.0f);
  Press("promptOption2");
  RunTasks();
  EXPECT_TRUE(dialog_->IsShowing());
  EXPECT_TRUE(PromptOpen());
  EXPECT_EQ(Text("promptTitle"), "Share?");
  EXPECT_EQ(dialog_->GetAcceptText(), "Share") << "not reset after the answer that showed it";
  Press("promptOption2");
  RunTasks();
  // The first accept callback records nothing, so the single entry comes from the follow-up
  // question.
  EXPECT_EQ(answers_, std::vector<std::string>{"share"});
  EXPECT_FALSE(dialog_->IsShowing());
}

TEST_F(ConfirmationPromptTest, AnEmptyCallbackOnlyResets) {
  FillDeleteQuestion();
  // Overrides the callback just filled in. Calling an empty std::function throws, so the answer
  // has to skip it and still do the reset.
  dialog_->SetDeclineCallback({});
  dialog_->Show();
  Press("promptOption1");
  RunTasks();
  EXPECT_FALSE(dialog_->IsShowing());
  EXPECT_EQ(dialog_->GetDeclineText(), "");
  EXPECT_TRUE(answers_.empty());
}

}  // namespace
}  // namespace prompt_test
