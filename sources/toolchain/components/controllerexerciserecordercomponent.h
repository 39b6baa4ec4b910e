#pragma once
// ControllerExerciseRecorderComponent: passes a tool's button presses and releases to
// the exercise being recorded (see ControllerExerciseForwarder).
//
// Thread: render thread only.
#include "toolchain/components/controllerexerciseforwarder.h"

class ControllerExerciseRecorderComponent : public ControllerExerciseForwarder {
 public:
  static int TypeId();

  explicit ControllerExerciseRecorderComponent(Tool* tool) : ControllerExerciseForwarder(tool, RecordedLearningModule) {}
};
