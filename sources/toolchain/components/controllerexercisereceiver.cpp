/*
 * Maps a Core to one of its two learning-module states, seen through the receiver interface; a
 * null result makes the forwarder consume nothing.
 */
#include "toolchain/components/controllerexercisereceiver.h"

#include "core.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "foundation/learningmodules/learningmodulestate.h"

ControllerExerciseReceiver* RunningLearningModule(const Core* core) {
  return core != nullptr ? core->GetLearningModuleState() : nullptr;
}

ControllerExerciseReceiver* RecordedLearningModule(const Core* core) {
  return core != nullptr ? core->GetLearningModuleRecorderState() : nullptr;
}
