#pragma once
// ExerciseCreatorToolLogic: the logic of the exercise creator tool. It has
// no behaviour of its own: it consumes no controller event, and the
// presses made while a question is recorded reach the recorder through
// the tool's ControllerExerciseRecorderComponent. The tool's work is its
// menu (ExerciseCreatorToolMenuHandler).
//
// Thread: render thread only.
#include "toolchain/toolcomponent.h"

class ExerciseCreatorToolLogic : public ToolComponent {
 public:
  static int TypeId();

  explicit ExerciseCreatorToolLogic(Tool* tool) : ToolComponent(tool) {}
};
