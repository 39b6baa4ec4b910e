#pragma once
// ControllerExerciseReceiver: what a learning-module state offers the tool
// components that pass controller presses to it: the running module's
// current exercise, or the exercise being recorded. Each answers true when
// the exercise consumed the press, false when there is no exercise.
//
// RunningLearningModule and RecordedLearningModule find the two states of
// a Core (LearningModuleState and LearningModuleRecorderState); null
// without a Core or in a Core shape that has none, and then no press is
// consumed.
//
// Thread: render thread only.
#include "nqframework/nqvr/vrcontroller.h"

class Core;

class ControllerExerciseReceiver {
 public:
  virtual ~ControllerExerciseReceiver() = default;
  virtual bool OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) = 0;
  virtual bool OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                         NQ::VR::IController::Button button) = 0;
};

ControllerExerciseReceiver* RunningLearningModule(const Core* core);
ControllerExerciseReceiver* RecordedLearningModule(const Core* core);
