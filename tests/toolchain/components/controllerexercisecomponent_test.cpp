// The two controller exercise components: presses and releases reach the
// learning-module exercise, which decides whether the tool's queue
// components still see them.
#include "toolchain/components/controllerexercisecomponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "toolchain/components/controllerexerciserecordercomponent.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

namespace {

using Button = NQ::VR::IController::Button;

// A scripted exercise: records what it is given, consumes presses of one
// button.
class ScriptedExercise : public ControllerExerciseReceiver {
 public:
  // The event is recorded before the answer is given, so a consumed press appears in the list as
  // well.
  bool OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other, Button button) override {
    events.push_back("press " + controller->GetName() + " " + other->GetName() + " " + std::to_string(button));
    return button == consumes;
  }
  bool OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr, Button button) override {
    events.push_back("release " + controller->GetName() + " " + std::to_string(button));
    return false;
  }

  std::vector<std::string> events;
  // Unless a test picks a button, the exercise leaves the ordinary ones to the queue.
  Button consumes = Button::NotMapped;
};

// The tool's queue component: counts what reaches it.
class ExerciseQueueProbe : public ToolComponent {
 public:
  static int TypeId() { return ComponentTypeIdOf<ExerciseQueueProbe>(); }
  explicit ExerciseQueueProbe(Tool* tool) : ToolComponent(tool) {}
  // Claims every press it gets, so Dispatch returns true when a press arrives here.
  bool OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, Button) override {
    ++presses;
    return true;
  }

  int presses = 0;
};

// A tool with the exercise component in front of the probe. The components are reached through
// plain pointers into the tool, so they are valid only as long as the tool is.
template <class Exercise>
struct ExerciseTool {
  explicit ExerciseTool(Core* core) : tool(core, "exercise") {
    exercise = tool.AddComponent<Exercise>();
    // The exercise takes input in the mode that is always served and the probe in the queue. The
    // dispatch list is rebuilt last, once both modes are set.
    exercise->SetInputMode(ToolComponent::kAlways);
    probe = tool.AddComponent<ExerciseQueueProbe>();
    probe->SetInputMode(ToolComponent::kQueue);
    tool.RebuildDispatchList();
  }
  // True means that some component took the press, be it the exercise or the probe. The tests read
  // the probe's count to tell the two apart.
  bool Press(Button button) {
    return tool.Dispatch([&](std::shared_ptr<ToolComponent> component) {
      return component->OnButtonPress(right, left, button);
    });
  }

  Tool tool;
  Exercise* exercise = nullptr;
  ExerciseQueueProbe* probe = nullptr;
  NQ::VR::IControllerPtr right = std::make_shared<NQ::VR::FakeController>("right", 1);
  NQ::VR::IControllerPtr left = std::make_shared<NQ::VR::FakeController>("left", 0);
};

// Left empty because each test builds its own ExerciseTool, one with a Core and one without.
template <class Exercise>
class ControllerExerciseComponentTest : public testing::Test {};

using ExerciseComponentTypes = testing::Types<ControllerExerciseComponent, ControllerExerciseRecorderComponent>;
TYPED_TEST_SUITE(ControllerExerciseComponentTest, ExerciseComponentTypes);

TYPED_TEST(ControllerExerciseComponentTest, AnIdleLearningModuleLetsAPressReachTheQueue) {
  Core core(glm::ivec2(96, 96), true, false);
  ExerciseTool<TypeParam> fixture(&core);
  // The two states have different types, so both branches are cast to the common receiver type to
  // make the conditional valid.
  ControllerExerciseReceiver* const state =
      std::is_same_v<TypeParam, ControllerExerciseComponent>
          ? static_cast<ControllerExerciseReceiver*>(core.GetLearningModuleState())
          : static_cast<ControllerExerciseReceiver*>(core.GetLearningModuleRecorderState());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(fixture.exercise->GetReceiver(), state) << "the Core's state of the component's kind";
  EXPECT_TRUE(fixture.Press(Button::Trigger));
  EXPECT_EQ(fixture.probe->presses, 1);
  EXPECT_TRUE(fixture.exercise->IsHidden());
  EXPECT_FALSE(fixture.exercise->IsUnavailable());
}

TYPED_TEST(ControllerExerciseComponentTest, AnExerciseThatConsumesAPressHidesItFromTheQueue) {
  // There is no Core here to supply a receiver, so the scripted exercise is set by hand.
  ExerciseTool<TypeParam> fixture(nullptr);
  ScriptedExercise exercise;
  exercise.consumes = Button::Trigger;
  fixture.exercise->SetReceiver(&exercise);
  EXPECT_TRUE(fixture.Press(Button::Trigger));
  EXPECT_EQ(fixture.probe->presses, 0);
  EXPECT_TRUE(fixture.Press(Button::Grip));
  EXPECT_EQ(fixture.probe->presses, 1) << "a press the exercise leaves";
  // Called on the component directly, so the false is the exercise's own answer and not that of
  // the whole tool.
  EXPECT_FALSE(fixture.exercise->OnButtonUnpress(fixture.left, fixture.right, Button::Menu));
  EXPECT_FALSE(fixture.exercise->OnButtonTouch(fixture.left, fixture.right, Button::Trigger));
  EXPECT_FALSE(fixture.exercise->OnButtonUntouch(fixture.left, fixture.right, Button::Trigger));
  // The numbers are the enum values of Trigger, Grip and Menu. A release is recorded with one
  // controller name only.
  EXPECT_EQ(exercise.events, (std::vector<std::string>{"press right left 4", "press right left 2", "release left 0"}))
      << "controllers and button unchanged; touches not passed on";
  // The exercise was declared after the fixture and is destroyed before it, so the component must
  // let go of it first.
  fixture.exercise->SetReceiver(nullptr);
  EXPECT_EQ(fixture.exercise->GetReceiver(), nullptr);
}

}  // namespace
