// The prompt, survey and tool-selection exercises: the Continue button and
// its scene, the survey page and what it covers, and which tools in which
// hands complete a tool selection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/learningmodules/optionspromptexercise.h"
#include "foundation/learningmodules/promptexercise.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "foundation/learningmodules/toolpairexercise.h"
#include "interactiveobject/interactivepoint.h"

using testing::ElementsAre;

namespace exercise_test {
namespace {

using PromptExerciseTest = ExerciseTest;

// WordWrap puts brackets round its text here, so "[Look at the cell]" marks each place that uses
// the wrapped prompt. The scene name is built from it too.
TEST_F(PromptExerciseTest, ContinueStandsInTheSceneOfTheWrappedPromptAndCompletesWithNoPoints) {
  PromptExercise prompt("Look at the cell");
  prompt.Init(nullptr);
  EXPECT_EQ(prompt.GetPrompt(), "[Look at the cell]");
  EXPECT_THAT(services_->wraps, ElementsAre("1800 Heading1"));
  EXPECT_EQ(prompt.GetResults().explanation, "\"Look at the cell\"") << "from the prompt before wrapping";
  EXPECT_THAT(services_->labels, ElementsAre("Continue"));
  // Refers to the map's own entry, which Click removes below, so it must not be used after that.
  // The index operator would create a missing scene as empty, which the size check catches.
  const auto& scene = services_->scenes["PromptExercise_[Look at the cell]"];
  ASSERT_EQ(scene.size(), 1u);
  EXPECT_EQ(scene[0], prompt.GetContinueButton());
  EXPECT_FLOAT_EQ(prompt.GetContinueButton()->GetRadius(), 0.05f);

  // PressMenuButton toggles the menu, so exactly one press closes it; a second would open it
  // again.
  services_->menuOpen = true;
  prompt.Start();
  EXPECT_EQ(services_->menuButtonPresses, 1) << "an open menu is closed";
  EXPECT_FALSE(services_->menuButtonEnabled);
  prompt.Update(0.1f);
  EXPECT_EQ(services_->headUpTexts.back().text, "[Look at the cell]");
  EXPECT_EQ(services_->headUpTexts.back().durationMs, 500);
  prompt.GetContinueButton()->Click();
  EXPECT_TRUE(prompt.GetIsCompleted());
  EXPECT_TRUE(services_->menuButtonEnabled);
  EXPECT_EQ(services_->scenes.count("PromptExercise_[Look at the cell]"), 0u);
  EXPECT_EQ(prompt.GetResults().earnedPoints, 0);
  EXPECT_EQ(prompt.GetResults().possiblePoints, 0);
}

TEST_F(PromptExerciseTest, TheButtonFloatsBelowAndInFrontOfTheHeadAndLightsWhileHovered) {
  PromptExercise prompt("Go on");
  prompt.Init(nullptr);
  services_->headPosition = glm::vec3(1.0f, 2.0f, 3.0f);
  services_->headMatrix = glm::mat4(1.0f);
  // Only the direction of this axis may count. Normalised and negated it is (0, 0, -1), so the
  // button lands at (1, 2 - 0.125, 3 - 0.4 - 0.2) = (1, 1.875, 2.4). With the length of 2 left in,
  // z would be 1.8.
  services_->headMatrix[2] = glm::vec4(0.0f, 0.0f, 2.0f, 0.0f);  // an unnormalised forward axis
  prompt.Update(0.1f);
  const glm::vec3 expected = glm::vec3(1.0f, 2.0f, 3.0f) + glm::vec3(0.0f, 0.0f, -0.4f) +
                             glm::vec3(0.0f, -0.125f, 0.0f) + glm::vec3(0.0f, 0.0f, -0.2f);
  // Exactly one billboard per Update, at the same point as the button, so that the label is seen
  // where the button can be touched.
  ASSERT_EQ(services_->billboards.size(), 1u);
  EXPECT_NEAR(glm::distance(services_->billboards[0], expected), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::distance(prompt.GetContinueButton()->GetPosition(), expected), 0.0f, 1e-6f);
  EXPECT_EQ(services_->spheres[0].second, glm::vec4(0.235f, 0.235f, 0.235f, 0.275f));
  // The head matrix has no rotation, so element [0][0] of the transform is the plain x scale: 0.8
  // at rest and 0.9 while hovered.
  EXPECT_FLOAT_EQ(services_->spheres[0].first[0][0], 0.8f);
  // Set by hand in place of a real hover. The next Update appends a second sphere, which is why
  // index 1 is read below.
  prompt.GetContinueButton()->m_hoveredBySecondHand = true;
  prompt.Update(0.1f);
  EXPECT_EQ(services_->spheres[1].second, glm::vec4(0.0f, 1.0f, 0.0f, 0.275f));
  EXPECT_FLOAT_EQ(services_->spheres[1].first[0][0], 0.9f);
}

TEST_F(PromptExerciseTest, CompletingOnePromptTakesTheButtonsOfEveryPromptWithItsText) {
  PromptExercise first("Same");
  PromptExercise second("Same");
  PromptExercise other("Other");
  for (PromptExercise* prompt : {&first, &second, &other}) prompt->Init(nullptr);
  EXPECT_EQ(services_->scenes["PromptExercise_[Same]"].size(), 2u);
  // Scenes are keyed by the wrapped text, so clearing the scene of "Same" also drops the button of
  // the second prompt, which has not been completed.
  first.Complete();
  EXPECT_EQ(services_->scenes.count("PromptExercise_[Same]"), 0u);
  EXPECT_EQ(services_->scenes.count("PromptExercise_[Other]"), 1u);
  // Stop clears the scene just as Complete does; "Other" was the last one left.
  other.Stop();
  EXPECT_TRUE(services_->scenes.empty());
}

TEST_F(PromptExerciseTest, AButtonThatOutlivesItsExerciseDoesNothing) {
  auto prompt = std::make_unique<PromptExercise>("Bye");
  prompt->Init(nullptr);
  // This copy of the pointer keeps the button alive after the exercise is gone, as the scene's own
  // copy does.
  const std::shared_ptr<InteractivePoint> button = prompt->GetContinueButton();
  prompt.reset();
  button->Click();
  // A click that still reached the exercise would clear the head-up text and the scene. Neither
  // happens, and destroying the prompt does not clear its scene either.
  EXPECT_EQ(services_->headUpClears, 0);
  EXPECT_EQ(services_->scenes.count("PromptExercise_[Bye]"), 1u);
}

using SurveyExerciseTest = ExerciseTest;

TEST_F(SurveyExerciseTest, TheSurveyCoversTheMenuViewsUntilItIsSubmittedOrStopped) {
  // Submitting and stopping have to restore the same state. Both passes share services_, so the
  // menu and views are set afresh at the top, and the first pass has to leave the menu stack
  // empty.
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "submitted");
    services_->menuOpen = false;
    // Views 1, 2 and 5 are visible at first. Start leaves only view 0, and either ending brings
    // back exactly these three.
    services_->views = {false, true, true, false, false, true, false, false};
    OptionsPromptExercise survey;
    survey.SetPrompt("How was it?");
    survey.SetOptions({"Fun", "Clear"});
    survey.Init(nullptr);
    survey.Start();
    EXPECT_THAT(services_->menus, ElementsAre(ExerciseServices::kSurveyMenu));
    EXPECT_TRUE(services_->menuOpen);
    EXPECT_THAT(services_->views, ElementsAre(true, false, false, false, false, false, false, false));
    ASSERT_FALSE(services_->surveys.empty());
    EXPECT_THAT(services_->surveys.back().statements, ElementsAre("Fun", "Clear"));
    EXPECT_EQ(services_->surveys.back().prompt, "How was it?");
    EXPECT_FALSE(services_->menuButtonEnabled);
    if (stop) {
      survey.Stop();
    } else {
      // Calls what the page was handed, as its submit button would; the exercise completes through
      // this callback alone.
      services_->surveys.back().submitted();
      EXPECT_TRUE(survey.GetIsCompleted());
    }
    EXPECT_TRUE(services_->menus.empty());
    EXPECT_FALSE(services_->menuOpen);
    EXPECT_THAT(services_->views, ElementsAre(false, true, true, false, false, true, false, false));
    EXPECT_TRUE(services_->menuButtonEnabled);
    EXPECT_EQ(survey.GetResults().earnedPoints, 0);
    EXPECT_EQ(survey.GetResults().possiblePoints, 0);
    EXPECT_EQ(survey.GetResults().explanation, "How was it?");
  }
}

TEST_F(SurveyExerciseTest, ASurveyAlreadyInFrontIsReusedAndStillClosed) {
  // Start finds the survey page in front and pushes no second one. Complete pops it all the same,
  // although this exercise did not open it.
  services_->menus = {ExerciseServices::kSurveyMenu};
  OptionsPromptExercise survey;
  survey.Init(nullptr);
  survey.Start();
  EXPECT_EQ(services_->menus.size(), 1u);
  survey.Complete();
  EXPECT_TRUE(services_->menus.empty());
}

using ToolSelectionExerciseTest = ExerciseTest;

TEST_F(ToolSelectionExerciseTest, TheHandsCompleteItHoldingTheNamedToolsEitherWayRound) {
  // With no second tool, either hand holding the first is enough. With two, each must be in a hand
  // of its own, so CutplaneTool in both hands does not count. Names are compared with their case:
  // "cutplaneTool" and "TransformTool" both fail.
  struct Case {
    const char* second;
    const char* firstHand;
    const char* otherHand;
    bool completes;
  };
  const Case cases[] = {
      {"", "CutplaneTool", "transformTool", true},
      {"", "None", "CutplaneTool", true},
      {"", "cutplaneTool", "", false},
      {"transformTool", "CutplaneTool", "transformTool", true},
      {"transformTool", "transformTool", "CutplaneTool", true},
      {"transformTool", "CutplaneTool", "CutplaneTool", false},
      {"transformTool", "CutplaneTool", "", false},
      {"transformTool", "CutplaneTool", "TransformTool", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firstHand) + " / " + c.otherHand + " for CutplaneTool + " + c.second);
    ToolPairExercise exercise;
    exercise.SetTools("CutplaneTool", c.second);
    exercise.SetPrompt("Take the tools");
    exercise.Init(nullptr);
    services_->heldTools = {c.firstHand, c.otherHand};
    // Texts of earlier cases are dropped, so the count below is 0 when the first Update completes
    // the exercise and 1 when it has to prompt.
    services_->headUpTexts.clear();
    exercise.Start();
    exercise.Update(0.1f);
    EXPECT_EQ(exercise.GetIsCompleted(), c.completes);
    EXPECT_EQ(services_->headUpTexts.size(), c.completes ? 0u : 1u) << "the prompt shows while waiting";
    // Completing earns nothing although 1 point is possible, so the results are the same for every
    // case.
    EXPECT_EQ(exercise.GetResults().earnedPoints, 0);
    EXPECT_EQ(exercise.GetResults().possiblePoints, 1);
  }
}

TEST_F(ToolSelectionExerciseTest, WithoutAToolchainItOnlyShowsItsWrappedPrompt) {
  ToolPairExercise exercise;
  exercise.SetTools("CutplaneTool", "");
  exercise.SetPrompt("Take it");
  exercise.Init(nullptr);
  EXPECT_EQ(exercise.GetResults().explanation, "Take it");
  // GetHeldTools still fills in the matching CutplaneTool but returns false. The exercise has to
  // go by the return value, or it would complete here.
  services_->hasToolchain = false;
  services_->heldTools = {"CutplaneTool", ""};
  exercise.Update(0.1f);
  EXPECT_FALSE(exercise.GetIsCompleted());
  ASSERT_EQ(services_->headUpTexts.size(), 1u);
  EXPECT_EQ(services_->headUpTexts[0].text, "[Take it]");
}

}  // namespace
}  // namespace exercise_test
