// The exercise creator tool's menu events on the Core's recorder state:
// choosing a kind marks this hand's menu only, recording starts and
// cancels on the same button, arguments that are no number are ignored,
// and an index outside the list is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "nqframework/nqgui/basicevents.h"
#include "support/logcapture.h"
#include "toolchain/components/exercisecreatortool/exercisecreatortoolmenuhandler.h"
#include "toolchain/tool.h"

namespace {

using CreatorDirty = std::pair<bool, bool>;

// Drives the menu handler through its events alone, without loading a menu, and reads the results
// from the handler and from the Core's recorder state.
class ExerciseCreatorToolTest : public testing::Test {
 protected:
  ExerciseCreatorToolTest() {
    tool_.SetIsRight(true);
    handler_ = tool_.AddComponent<ExerciseCreatorToolMenuHandler>();
  }
  void Act(const char* action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    handler_->OnEvent(event);
  }
  LearningModuleRecorderState& Recorder() { return *core_.GetLearningModuleRecorderState(); }

  // Declared before tool_, which takes its address: members are built in this order and destroyed
  // in the reverse one, so the Core outlives the tool.
  Core core_{glm::ivec2(96, 96), true, false};
  Tool tool_{&core_, "ExerciseCreatorTool"};
  ExerciseCreatorToolMenuHandler* handler_ = nullptr;
};

TEST_F(ExerciseCreatorToolTest, ControllerRecordsOnTheButtonAndTheSameButtonCancels) {
  EXPECT_EQ(handler_->GetSelectedIndex(), 0);
  EXPECT_THAT(ExerciseCreatorToolMenuHandler::GetDescription(0), testing::StartsWith("<c#ffffff99>Select a surface"));
  EXPECT_THAT(ExerciseCreatorToolMenuHandler::GetTypeLabels(),
              testing::ElementsAre("Surface Selection", "Label Dragging", "Controller"));
  Act("select_exercise_type", "2");
  EXPECT_EQ(handler_->GetSelectedIndex(), 2);
  // The pair is (right hand, left hand). The tool is the right hand's, so choosing a kind sets the
  // first flag only.
  EXPECT_EQ(Recorder().GetAreMenusDirty(), CreatorDirty(true, false)) << "this hand's menu only";
  handler_->Update(0.0f);
  EXPECT_EQ(Recorder().GetAreMenusDirty(), CreatorDirty(false, false)) << "the refresh clears its own flag";

  Act("record_exercise");
  EXPECT_TRUE(Recorder().IsRunning());
  EXPECT_EQ(Recorder().GetAreMenusDirty(), CreatorDirty(true, true));
  Act("record_exercise");
  EXPECT_FALSE(Recorder().IsRunning()) << "cancelled";
  // No expectation follows: an action the handler does not know only has to return.
  Act("ignored_event");

  // A second tool on the same Core shares the recorder state, so its event shows up in the same
  // pair of flags.
  Tool left(&core_, "ExerciseCreatorTool");
  left.SetIsRight(false);
  auto* leftHandler = left.AddComponent<ExerciseCreatorToolMenuHandler>();
  // Clears what the recording left behind, so that the pair below holds only what the left hand's
  // choice marks.
  Recorder().SetAreMenusDirty({false, false});
  NQ::BasicEvents::GUIAction select;
  select.action = "select_exercise_type";
  select.argument = "1";
  leftHandler->OnEvent(select);
  EXPECT_EQ(Recorder().GetAreMenusDirty(), CreatorDirty(false, true));
}

TEST_F(ExerciseCreatorToolTest, ArgumentsThatAreNoIndexAreIgnoredAndAnIndexOutsideTheListStartsNothing) {
  testing_support::LogCapture log;
  for (const char* argument : {"", "x", "1x", " 1", "99999999999"}) {
    // Index 1 is chosen anew for each argument. It differs from the default 0, so an argument
    // wrongly read as 0 would show.
    Act("select_exercise_type", "1");
    Act("select_exercise_type", argument);
    EXPECT_EQ(handler_->GetSelectedIndex(), 1) << '"' << argument << '"';
  }
  EXPECT_TRUE(log.Contains("Ignoring select_exercise_type")) << log.Text();

  testing_support::MessageBoxRecorder boxes;
  // The kinds have the indices 0 to 2, so 3 is one past the end. It is a valid number and is
  // stored as the selection; the refusal comes only when recording is asked for.
  Act("select_exercise_type", "3");
  EXPECT_EQ(handler_->GetSelectedIndex(), 3);
  Act("record_exercise");
  EXPECT_FALSE(Recorder().IsRunning());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_THAT(boxes.Boxes()[0].text, testing::HasSubstr("Invalid exercise type for recording"));
  // The choice marks the right menu only, as the first test shows, so the second true comes from
  // the refused recording.
  EXPECT_EQ(Recorder().GetAreMenusDirty(), CreatorDirty(true, true));
}

}  // namespace
