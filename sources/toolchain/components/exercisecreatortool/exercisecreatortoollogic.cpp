/*
 * Supplies the component type id that belongs to this class alone.
 */
#include "toolchain/components/exercisecreatortool/exercisecreatortoollogic.h"

#include "toolchain/componenttypeid.h"

int ExerciseCreatorToolLogic::TypeId() { return ComponentTypeIdOf<ExerciseCreatorToolLogic>(); }
