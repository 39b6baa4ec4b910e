// What every exercise recorder shares: the floating Cancel button (where it
// stands, how it lights, what its click does), the two ways a recording
// ends and putting the teacher's tool back.
#include "foundation/learningmodules/exerciserecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>

#include "foundation/learningmodules/controllerexerciserecorder.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "interactiveobject/interactivepoint.h"

using testing::ElementsAre;

namespace exercise_test {
namespace {

// The base's behaviour as a recorder without work of its own shows it.
using PlainRecorder = ControllerExerciseRecorder;

using ExerciseRecorderTest = ExerciseTest;

// Call it after the recorder's Init, because at() throws while the scene is missing. The size
// check backs the unchecked cast: a recorder with a button of its own puts that one first, as the
// label-dragging recorder does with Complete, and front() would then not be Cancel.
InteractivePoint& CancelButton(RecordingExerciseServices& services) {
  auto& scene = services.scenes.at(ExerciseRecorder::kRecorderScene);
  EXPECT_EQ(scene.size(), 1u);
  return static_cast<InteractivePoint&>(*scene.front());
}

TEST_F(ExerciseRecorderTest, CancelFloatsAboveTheLineOfSightAndLightsRedWhileHovered) {
  PlainRecorder recorder;
  recorder.Init(nullptr);
  EXPECT_THAT(services_->labels, ElementsAre("Cancel"));
  InteractivePoint& cancel = CancelButton(*services_);
  EXPECT_FLOAT_EQ(cancel.GetRadius(), 0.05f);
  EXPECT_TRUE(cancel.m_enabled);

  // The head at (0, 1.6, 0), turned a quarter to the left: its forward
  // (-z) looks along -x.
  services_->headPosition = glm::vec3(0.0f, 1.6f, 0.0f);
  // A turn of +90 degrees about y sends -z to -x and +z to +x. Half a unit forward from the head
  // is therefore x = -0.5, and the button stands 0.125 above the head's 1.6, at y = 1.725.
  services_->headMatrix = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  recorder.Update(0.016f);
  EXPECT_NEAR(glm::distance(cancel.GetPosition(), glm::vec3(-0.5f, 1.725f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(glm::vec3(cancel.GetRotation()[2]), glm::vec3(1.0f, 0.0f, 0.0f)), 0.0f, 1e-5f)
      << "the first placement takes the head's rotation";
  EXPECT_EQ(services_->spheres.back().second, glm::vec4(0.235f, 0.235f, 0.235f, 0.275f));
  EXPECT_EQ(services_->billboards.back(), cancel.GetPosition());
  EXPECT_FLOAT_EQ(services_->billboardSizes.back(), 0.0006f);

  cancel.m_hoveredBySecondHand = true;
  services_->headMatrix = glm::mat4(1.0f);
  recorder.Update(0.1f);
  EXPECT_EQ(services_->spheres.back().second, glm::vec4(1.0f, 0.0f, 0.0f, 0.275f));
  EXPECT_NEAR(glm::distance(cancel.GetPosition(), glm::vec3(0.0f, 1.725f, -0.5f)), 0.0f, 1e-5f)
      << "the position follows the head at once";
  // Column 2 is the direction of the button's local z. It was (1, 0, 0) after the first placement
  // and the head now asks for (0, 0, 1), so a rotation still on its way has a share of both. The
  // loose bounds of 0.1 leave the exact interpolation open.
  const glm::vec3 eased(cancel.GetRotation()[2]);
  EXPECT_GT(eased.x, 0.1f) << "in VR the rotation eases halfway (0.1 s x 5) toward the head's";
  EXPECT_GT(eased.z, 0.1f);

  services_->virtualDisplay = false;
  recorder.Update(0.1f);
  EXPECT_NEAR(glm::distance(glm::vec3(cancel.GetRotation()[2]), glm::vec3(0.0f, 0.0f, 1.0f)), 0.0f, 1e-5f)
      << "out of VR it takes the head's rotation directly";
}

TEST_F(ExerciseRecorderTest, ClickingCancelEndsCancelledClearsTheTextAndRemovesTheButton) {
  PlainRecorder recorder;
  recorder.Init(nullptr);
  recorder.Start();
  // This copies the shared pointer, so the button outlives its own click, which removes the scene
  // that held it.
  const auto button = services_->scenes.at(ExerciseRecorder::kRecorderScene).front();
  button->Click();
  EXPECT_TRUE(recorder.IsCancelled());
  EXPECT_FALSE(recorder.IsFinished());
  EXPECT_EQ(services_->headUpClears, 1);
  EXPECT_EQ(services_->scenes.count(ExerciseRecorder::kRecorderScene), 0u);
  EXPECT_EQ(services_->creatorMenusDirtied, 1);
}

TEST_F(ExerciseRecorderTest, EndingOpensAClosedMenuAndLeavesAnOpenOne) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "menu open" : "menu closed");
    services_->menuOpen = open;
    // Both passes use the same services_ object, so its counters go back to zero before the next
    // recorder ends.
    services_->menuButtonPresses = 0;
    services_->creatorMenusDirtied = 0;
    PlainRecorder recorder;
    recorder.Init(nullptr);
    recorder.Finish();
    EXPECT_TRUE(recorder.IsFinished());
    EXPECT_TRUE(services_->menuOpen);
    // menuOpen is true at the end of both passes. The number of presses is what tells a menu left
    // alone from one that was pressed.
    EXPECT_EQ(services_->menuButtonPresses, open ? 0 : 1);
    EXPECT_EQ(services_->creatorMenusDirtied, 1);
  }
}

TEST_F(ExerciseRecorderTest, ThePreviousToolGoesBackToItsHandAndSlot) {
  PlainRecorder recorder;
  recorder.Init(nullptr);
  recorder.RestorePreviousTool();
  EXPECT_TRUE(services_->toolbar.empty()) << "no tool stored";
  // false stands for the left hand and 1 for the slot, which gives the entry "left 1
  // CutplaneTool".
  recorder.SetPreviousTool("CutplaneTool", false, 1);
  recorder.RestorePreviousTool();
  EXPECT_THAT(services_->toolbar, ElementsAre("left 1 CutplaneTool"));
}

}  // namespace
}  // namespace exercise_test
