#pragma once
// ControllerExerciseComponent: passes a tool's button presses and releases to
// the running learning module's current exercise (see ControllerExerciseForwarder).
//
// Thread: render thread only.
#include "toolchain/components/controllerexerciseforwarder.h"

class ControllerExerciseComponent : public ControllerExerciseForwarder {
 public:
  static int TypeId();

  explicit ControllerExerciseComponent(Tool* tool) : ControllerExerciseForwarder(tool, RunningLearningModule) {}
};
