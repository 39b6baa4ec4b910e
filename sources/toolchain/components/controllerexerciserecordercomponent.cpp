/*
 * Gives the recorder component its type id through the ComponentTypeIdOf template.
 */
#include "toolchain/components/controllerexerciserecordercomponent.h"

#include "toolchain/componenttypeid.h"

int ControllerExerciseRecorderComponent::TypeId() { return ComponentTypeIdOf<ControllerExerciseRecorderComponent>(); }
