#include "toolchain/components/controllerexercisereceiver.h"

// Core::GetLearningModuleState and GetLearningModuleRecorderState answer
// null until the learning-module player is built; these return them then.
ControllerExerciseReceiver* RunningLearningModule(const Core*) { return nullptr; }

ControllerExerciseReceiver* RecordedLearningModule(const Core*) { return nullptr; }
