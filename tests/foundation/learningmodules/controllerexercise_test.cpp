// The controller exercise and its recorder: the prompt per headset, which
// buttons on which controller complete it, its JSON, and the exercise a
// teacher's presses record.
#include "foundation/learningmodules/controllerexercise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/learningmodules/controllerexerciserecorder.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "nqframework/nqvr/vrcontroller.h"

using testing::UnorderedElementsAre;

namespace exercise_test {
namespace {

using NQ::VR::IController;

constexpr const char* kWindowsMR = "WindowsMR: 0x045E/0x066A/0/1";

// Builds a fake controller for one hand with only the listed buttons pressed. An empty list gives
// a hand that holds nothing, which several tests use to separate what is reported from what is
// held.
std::shared_ptr<NQ::VR::FakeController> Hand(uint8_t hand, std::vector<int32_t> pressed) {
  auto controller = std::make_shared<NQ::VR::FakeController>("hand", hand);
  controller->SetHandFlag(hand);
  for (int32_t button : pressed) controller->GetButtons().at(button) = NQ::VR::kButtonPressed;
  return controller;
}

// Wraps plain button numbers as events of the current version with the third member false. Order
// and duplicates are kept, so a test controls exactly what the exercise is given.
std::vector<ControllerExercise::ButtonEvent> Events(std::vector<int32_t> buttons) {
  std::vector<ControllerExercise::ButtonEvent> events;
  for (int32_t button : buttons) events.push_back({k_controllerButtonExerciseVersion, button, false});
  return events;
}

// Reduces the stored events to their button numbers in stored order, so a test can compare the
// whole list in one expectation.
std::vector<int32_t> Buttons(const ControllerExercise& exercise) {
  std::vector<int32_t> buttons;
  for (const ControllerExercise::ButtonEvent& event : exercise.GetButtonEvents()) buttons.push_back(event.button);
  return buttons;
}

using ControllerExerciseTest = ExerciseTest;

TEST_F(ControllerExerciseTest, CompletesOnlyWhenOneControllerHoldsEveryButton) {
  // The empty second argument is the prompt and "Hold them" is the explanation; 5 is the number of
  // points earned on completion.
  ControllerExercise exercise(nullptr, "", "Hold them", 5, Events({IController::Menu, IController::Trigger}));
  exercise.Init(nullptr);
  EXPECT_EQ(exercise.GetResults().explanation, "\"Hold them\"");
  exercise.Start();
  // With buttons given, the prompt is built from their names in event order, joined by " + ".
  EXPECT_EQ(exercise.GetPrompt(), "Press Menu + Trigger");
  exercise.Update(0.1f);
  // Asserted rather than expected, because back() on an empty list in the next line would be
  // undefined.
  ASSERT_FALSE(services_->headUpTexts.empty());
  EXPECT_EQ(services_->headUpTexts.back().text, "Press Menu + Trigger");

  // Between them the two hands hold both buttons, but neither holds the pair, so the press must
  // not count.
  EXPECT_FALSE(exercise.OnPress(Hand(0, {IController::Menu}), Hand(1, {IController::Trigger}), IController::Trigger));
  EXPECT_FALSE(exercise.GetIsCompleted()) << "Menu on one hand and Trigger on the other";
  // Menu is pressed and Trigger only touched on the same hand. The second controller is null, so
  // OnPress has to cope with one controller being absent.
  auto touched = Hand(0, {IController::Menu});
  touched->GetButtons()[IController::Trigger] = NQ::VR::kButtonTouched;
  exercise.OnPress(touched, nullptr, IController::Menu);
  EXPECT_FALSE(exercise.GetIsCompleted()) << "touching is not pressing";

  // This is the press that completes the exercise, and it still returns false. The first hand is
  // empty, which shows that the second is checked on its own.
  EXPECT_FALSE(exercise.OnPress(Hand(0, {}), Hand(1, {IController::Menu, IController::Trigger}), IController::Menu))
      << "the press is never consumed";
  EXPECT_TRUE(exercise.GetIsCompleted()) << "the other controller holds both";
  EXPECT_EQ(exercise.GetResults().earnedPoints, 5);
}

TEST_F(ControllerExerciseTest, WithoutButtonsThePromptIsBareAndAnyPressCompletes) {
  ControllerExercise exercise(nullptr, "Try", "", 3, {});
  exercise.Init(nullptr);
  EXPECT_EQ(exercise.GetResults().explanation, "\"Try\"") << "the prompt stands in for the explanation";
  exercise.Start();
  // The given text "Try" reaches the explanation only. After Start the prompt is built from the
  // buttons, and with none of them just the leading word and its space remain.
  EXPECT_EQ(exercise.GetPrompt(), "Press ");
  // The hand holds nothing and Grip was never asked for, yet an empty list leaves no button unmet,
  // so the first reported press completes the exercise.
  exercise.OnPress(Hand(0, {}), nullptr, IController::Grip);
  EXPECT_TRUE(exercise.GetIsCompleted());
  EXPECT_EQ(exercise.GetResults().earnedPoints, 3);
}

TEST_F(ControllerExerciseTest, ButtonOneIsNamedAndCheckedForTheHeadsetInUse) {
  // checkedIndex is the button that must be held for a recorded AX event, which is not AX on every
  // headset.
  struct Case {
    const char* headset;
    bool oculus;
    std::string model;
    const char* prompt;
    int32_t checkedIndex;
  };
  // The same recorded AX event is used in each row. Windows Mixed Reality and Oculus keep the AX
  // index and differ in the name, while the third headset changes both, to Grip. The Oculus row
  // has an empty model number, so there the flag alone decides.
  const Case cases[] = {{"Windows Mixed Reality", false, kWindowsMR, "Press B/Y", IController::AX},
                        {"Oculus", true, "", "Press A/X", IController::AX},
                        {"another headset", false, "Vive. MV", "Press Grip", IController::Grip}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headset);
    services_->oculus = c.oculus;
    services_->modelNumbers = {c.model, c.model};
    // The headset answers are set before the exercise is made, and each case gets a new exercise
    // because the previous one is already completed.
    ControllerExercise exercise(nullptr, "", "", 1, Events({IController::AX}));
    exercise.Init(nullptr);
    exercise.Start();
    EXPECT_EQ(exercise.GetPrompt(), c.prompt);
    // Picks the button that must not count. For "another headset" checkedIndex is Grip, so other
    // is AX: holding the very button that was recorded does not complete the exercise there.
    const int32_t other = c.checkedIndex == IController::AX ? IController::Grip : IController::AX;
    exercise.OnPress(Hand(0, {other}), nullptr, other);
    EXPECT_FALSE(exercise.GetIsCompleted());
    exercise.OnPress(Hand(0, {c.checkedIndex}), nullptr, c.checkedIndex);
    EXPECT_TRUE(exercise.GetIsCompleted());
  }
  // The table above matched a model ending in 1. An ending of 2 is accepted too, while 3 is not,
  // so the last part of the model number matters.
  EXPECT_TRUE(ControllerExercise::IsWindowsMRController("WindowsMR: 0x045E/0x066A/0/2"));
  EXPECT_FALSE(ControllerExercise::IsWindowsMRController("WindowsMR: 0x045E/0x066A/0/3"));
  // The fakes still describe the last case, where the prompt said Grip, yet this lookup answers
  // "A/X": it does not follow the headset in use.
  EXPECT_EQ(ControllerExercise::GetButtonName(IController::AX), "A/X");
  EXPECT_EQ(ControllerExercise::GetButtonName(IController::Touchpad), "Touchpad");
  // A number that is no button gets an empty name. The JSON test below refuses the same 5.
  EXPECT_EQ(ControllerExercise::GetButtonName(5), "");
}

TEST_F(ControllerExerciseTest, JsonCarriesTheButtonsAndNeedsThem) {
  ControllerExercise exercise;
  Json::Value value(Json::objectValue);
  value["version"] = 1;
  value["prompt"] = "Hold";
  EXPECT_FALSE(exercise.LoadFromJson(value)) << "no buttons";
  value["buttons"] = Json::Value(Json::arrayValue);
  // The numbers are in descending order, so a load that sorted them would show, and 0 must pass as
  // a real button.
  value["buttons"].append(4);
  value["buttons"].append(0);
  ASSERT_TRUE(exercise.LoadFromJson(value));
  EXPECT_EQ(Buttons(exercise), (std::vector<int32_t>{4, 0}));
  // Equality with the input also means that nothing beyond version, prompt and buttons is written.
  EXPECT_EQ(exercise.GetAsJson(), value);
  // A button no controller has could never be held: the exercise could not
  // be completed.
  for (const Json::Value& wrong : {Json::Value("Grip"), Json::Value(5), Json::Value(-1), Json::Value(99)}) {
    // Each wrong element is added to a copy of a valid list, so 4 and 0 come before it. The load
    // must therefore check the whole list before it stores anything, or the old buttons would be
    // lost.
    Json::Value refused = value;
    refused["buttons"].append(wrong);
    EXPECT_FALSE(exercise.LoadFromJson(refused)) << wrong;
    EXPECT_EQ(Buttons(exercise), (std::vector<int32_t>{4, 0})) << "a refused value changes nothing";
  }
  value["buttons"].append("Grip");
  Json::Value noVersion = value;
  noVersion.removeMember("version");
  EXPECT_FALSE(exercise.LoadFromJson(noVersion));
}

TEST_F(ControllerExerciseTest, TheRecorderMakesAnExerciseOfThePressesBeforeTheFirstRelease) {
  ControllerExerciseRecorder recorder;
  recorder.Init(nullptr);
  recorder.Start();
  recorder.Update(0.1f);
  EXPECT_EQ(services_->headUpTexts.front().text, "Press a button or combination of buttons to record");
  // The same number that an exercise answers when it names no kind of its own.
  EXPECT_EQ(recorder.GetExerciseType(), 2048);
  // The hand passed in holds nothing, so the recorder has to take the button from the argument and
  // not from the controller's state.
  EXPECT_FALSE(recorder.OnPress(Hand(0, {}), nullptr, IController::Menu));
  recorder.OnPress(Hand(0, {}), nullptr, IController::Trigger);
  recorder.OnPress(Hand(0, {}), nullptr, IController::Menu);
  EXPECT_FALSE(recorder.IsFinished());
  // Menu goes up while Trigger has not been released. That one release ends the recording, without
  // waiting for the rest.
  EXPECT_FALSE(recorder.OnUnpress(Hand(0, {}), nullptr, IController::Menu));
  EXPECT_TRUE(recorder.IsFinished());
  // A release that arrives after the end must leave the recorded buttons as they are.
  recorder.OnUnpress(Hand(0, {}), nullptr, IController::Trigger);

  const auto exercise = std::dynamic_pointer_cast<ControllerExercise>(recorder.GetExercise());
  ASSERT_NE(exercise, nullptr);
  // Menu was reported twice and appears once. The order of the buttons is left open.
  EXPECT_THAT(Buttons(*exercise), UnorderedElementsAre(IController::Menu, IController::Trigger));
  EXPECT_EQ(exercise->GetPossiblePoints(), 100);
  // This exercise has not been started, so GetPrompt still returns the stored text and not one
  // built from the buttons.
  EXPECT_EQ(exercise->GetPrompt(), "Controller Exercise");
  EXPECT_EQ(exercise->GetExplanation(), "Controller Exercise");
  EXPECT_TRUE(services_->toolbar.empty()) << "the teacher's tool is left alone";
}

}  // namespace
}  // namespace exercise_test
