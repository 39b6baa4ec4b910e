#pragma once
// ControllerExerciseRecorder: records a controller exercise from the
// buttons the teacher presses: every button pressed until the first
// release becomes one required button of the exercise (worth 100 points).
// The user's tool is left alone.
//
// Thread: render thread.
#include <unordered_set>

#include "foundation/learningmodules/exerciserecorder.h"

class ControllerExerciseRecorder : public ExerciseRecorder {
 public:
  ControllerExerciseRecorder() = default;

  void Update(float dt) override;
  bool OnPress(ControllerPtr controller, ControllerPtr other, Button button) override;
  bool OnUnpress(ControllerPtr controller, ControllerPtr other, Button button) override;

 private:
  std::unordered_set<int32_t> m_pressed;
};
