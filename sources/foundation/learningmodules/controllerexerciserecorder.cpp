/*
 * Gathers pressed buttons until one is released, then builds a ControllerExercise from them and
 * finishes. Later releases are ignored once the recorder is finished or cancelled.
 */
#include "foundation/learningmodules/controllerexerciserecorder.h"

#include "foundation/learningmodules/controllerexercise.h"

namespace {

constexpr const char* kInstruction = "Press a button or combination of buttons to record";
constexpr const char* kRecordedText = "Controller Exercise";
constexpr int32_t kRecordedPoints = 100;

}  // namespace

void ControllerExerciseRecorder::Update(float dt) {
  ShowInstruction(kInstruction);
  ExerciseRecorder::Update(dt);
}

bool ControllerExerciseRecorder::OnPress(ControllerPtr, ControllerPtr, Button button) {
  // A set, so pressing the same button twice still yields one required button.
  m_pressed.insert(button);
  return false;
}

bool ControllerExerciseRecorder::OnUnpress(ControllerPtr, ControllerPtr, Button) {
  if (IsFinished() || IsCancelled()) return false;
  std::vector<ControllerExercise::ButtonEvent> events;
  // The set is unordered, so the prompt's order need not follow the order of pressing.
  for (int32_t button : m_pressed) {
    ControllerExercise::ButtonEvent event;
    event.button = button;
    events.push_back(event);
  }
  m_exercise = std::make_shared<ControllerExercise>(m_owner, kRecordedText, kRecordedText, kRecordedPoints, events);
  Finish();
  return false;
}
