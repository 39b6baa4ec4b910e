/*
 * Gives this class its type id through the ComponentTypeIdOf template.
 */
#include "toolchain/components/controllerexercisecomponent.h"

#include "toolchain/componenttypeid.h"

int ControllerExerciseComponent::TypeId() { return ComponentTypeIdOf<ControllerExerciseComponent>(); }
