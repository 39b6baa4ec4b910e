// The menu exercise: which GUI actions match a step, that it listens from
// Init until it completes, stops or goes, and what it shows and scores.
#include "foundation/learningmodules/menuexercise.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/learningmodules/recordingexerciseservices.h"
#include "nqframework/nqgui/basicevents.h"

namespace exercise_test {
namespace {

using NQ::BasicEvents::GUIAction;

// Builds the event a GUI control would publish. The defaults describe a button's click, unchecked
// and in progress; passing false for pressed gives a control's final value instead.
GUIAction Action(const std::string& name, const std::string& argument = "", bool checked = false,
                 bool pressed = true) {
  GUIAction action;
  action.action = name;
  action.argument = argument;
  action.state = checked;
  action.inProgress = pressed;
  return action;
}

class MenuExerciseTest : public ExerciseTest {
 protected:
  // Steps are set before Init, which begins the listening, so the exercise can advance as soon as
  // this returns, without Start. The caller owns it, and destroying it ends the listening.
  std::unique_ptr<MenuExercise> Exercise(std::vector<MenuExercise::Step> steps) {
    auto exercise = std::make_unique<MenuExercise>();
    exercise->SetSteps(std::move(steps));
    exercise->Init(nullptr);
    return exercise;
  }
  // Delivery is immediate: tests read the current step straight after this call, with no Update in
  // between.
  void Send(const GUIAction& action) { services_->events.Publish(action, 1); }
};

TEST_F(MenuExerciseTest, AStepMatchesOnlyWhatItNames) {
  // A step lists the action, argument, checked flag, pressed flag and the text to show, in that
  // order. The flags are text, so they can hold words other than true and false.
  struct Case {
    const char* what;
    MenuExercise::Step step;
    GUIAction action;
    bool advances;
  };
  // Names and arguments are compared exactly, including case. A flag given as "true" or "false"
  // must equal the event's; "maybe" is tried against both checked states and matches neither, so a
  // misspelt flag blocks its step and is not ignored.
  const Case cases[] = {
      {"action alone, any argument and flags", {"open", "", "", "", ""}, Action("open", "anything", true), true},
      {"another action", {"open", "", "", "", ""}, Action("close"), false},
      {"case differs", {"open", "", "", "", ""}, Action("Open"), false},
      {"argument named", {"pick", "Red", "", "", ""}, Action("pick", "Red"), true},
      {"argument differs", {"pick", "Red", "", "", ""}, Action("pick", "red"), false},
      {"checked true, box ticked", {"tick", "", "true", "", ""}, Action("tick", "", true), true},
      {"checked true, box clear", {"tick", "", "true", "", ""}, Action("tick", "", false), false},
      {"checked false, box clear", {"tick", "", "false", "", ""}, Action("tick", "", false), true},
      {"checked maybe, ticked", {"tick", "", "maybe", "", ""}, Action("tick", "", true), false},
      {"checked maybe, clear", {"tick", "", "maybe", "", ""}, Action("tick", "", false), false},
      {"pressed true, a button's click", {"press", "", "", "true", ""}, Action("press"), true},
      {"pressed true, a final value", {"press", "", "", "true", ""}, Action("press", "", true, false), false},
      {"pressed false, a final value", {"press", "", "", "false", ""}, Action("press", "", true, false), true},
      {"pressed false, a button's click", {"press", "", "", "false", ""}, Action("press"), false},
      {"pressed maybe", {"press", "", "", "maybe", ""}, Action("press"), false},
  };
  for (const Case& c : cases) {
    // A new exercise for each case, destroyed at the end of the pass, so no earlier step is still
    // listening. With a single step the index can move from 0 to 1 and no further.
    const auto exercise = Exercise({c.step});
    Send(c.action);
    EXPECT_EQ(exercise->GetCurrentStep(), c.advances ? 1u : 0u) << c.what;
  }
}

TEST_F(MenuExerciseTest, StepsAdvanceInOrderAlreadyBeforeStartAndCompleteWithFullPoints) {
  const auto exercise = Exercise({{"open", "", "", "", "Open the menu"}, {"close", "", "", "", "Close it"}});
  // Sent out of order first: an action is compared with the current step alone, so this one is
  // dropped and has to be sent again later.
  Send(Action("close"));
  EXPECT_EQ(exercise->GetCurrentStep(), 0u) << "the second step waits for the first";
  Send(Action("open"));
  EXPECT_EQ(exercise->GetCurrentStep(), 1u) << "listening since Init, before Start";
  exercise->Start();
  // The text shown belongs to the current step. "open" was matched before Start, so the first text
  // on the display is already the second step's.
  exercise->Update(0.1f);
  ASSERT_EQ(services_->headUpTexts.size(), 1u);
  const auto& shown = services_->headUpTexts[0];
  EXPECT_EQ(shown.text, "Close it");
  EXPECT_EQ(shown.durationMs, 500);
  EXPECT_EQ(shown.offset, glm::vec2(0.0f, 0.1f));
  EXPECT_TRUE(shown.convertToUtf8);
  EXPECT_FALSE(exercise->GetIsCompleted());
  Send(Action("close"));
  // The action moves past the last step, and the Update after it turns that into completion and
  // awards the point.
  exercise->Update(0.1f);
  EXPECT_TRUE(exercise->GetIsCompleted());
  EXPECT_EQ(exercise->GetResults().earnedPoints, 1);
  EXPECT_EQ(exercise->GetResults().possiblePoints, 1);
}

TEST_F(MenuExerciseTest, WithoutStepsTheFirstUpdateCompletes) {
  // With no steps the index 0 already equals their number, so the first Update completes the
  // exercise with its full point and shows no text.
  const auto exercise = Exercise({});
  exercise->Start();
  exercise->Update(0.0f);
  EXPECT_TRUE(exercise->GetIsCompleted());
  EXPECT_EQ(exercise->GetResults().earnedPoints, 1);
  EXPECT_TRUE(services_->headUpTexts.empty());
}

TEST_F(MenuExerciseTest, CompletingStoppingOrGoingEndsTheListeningAndInitStartsOver) {
  const auto stopped = Exercise({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
  stopped->Stop();
  Send(Action("a"));
  EXPECT_EQ(stopped->GetCurrentStep(), 0u);
  EXPECT_EQ(stopped->GetResults().earnedPoints, 0) << "a stop gives no points";
  // Init takes up listening again and begins at the first step, so the same object can be used for
  // another run after a stop.
  stopped->Init(nullptr);
  Send(Action("a"));
  EXPECT_EQ(stopped->GetCurrentStep(), 1u);

  auto gone = Exercise({{"a", "", "", "", ""}});
  // Destroying the exercise must end its subscription. Otherwise the next event would call into an
  // object that no longer exists.
  gone.reset();
  Send(Action("a"));  // no listener is left behind to call
  const auto later = Exercise({{"a", "", "", "", ""}});
  Send(Action("a"));
  EXPECT_EQ(later->GetCurrentStep(), 1u);
}

TEST_F(MenuExerciseTest, TheResultsExplanationIsThePromptUnquoted) {
  MenuExercise exercise;
  // The prompt is set before Init, after which the results carry it as their explanation. It
  // appears as written, whereas the controller and prompt exercises put theirs in quotation marks.
  exercise.SetPrompt("Use the menu");
  exercise.Init(nullptr);
  EXPECT_EQ(exercise.GetResults().explanation, "Use the menu");
}

}  // namespace
}  // namespace exercise_test
