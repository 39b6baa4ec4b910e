#include "foundation/learningmodules/exercisekinds.h"

#include <array>
#include <functional>

#include "datalibraries/exerciselibrary.h"
#include "foundation/learningmodules/controllerexercise.h"
#include "foundation/learningmodules/exerciseservices.h"
#include "foundation/learningmodules/labeldraggingexercise.h"
#include "foundation/learningmodules/meshselectionexercise.h"
#include "foundation/learningmodules/menuexercise.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/learningmodules/optionspromptexercise.h"
#include "foundation/learningmodules/promptexercise.h"
#include "foundation/learningmodules/toolpairexercise.h"
#include "foundation/learningmodules/voiceexercise.h"

namespace {

using ExerciseMaker = std::shared_ptr<IExercise> (*)();

template <class Kind>
std::shared_ptr<IExercise> MakeExercise() {
  return std::make_shared<Kind>();
}

// By type number.
constexpr std::array<ExerciseMaker, IExercise::NumberOfExerciseTypes> kExerciseMakers = {
    &MakeExercise<MenuExercise>,          &MakeExercise<MultipleChoiceExercise>, &MakeExercise<ControllerExercise>,
    &MakeExercise<PromptExercise>,        &MakeExercise<MeshSelectionExercise>,  &MakeExercise<ToolPairExercise>,
    &MakeExercise<LabelDraggingExercise>, &MakeExercise<VoiceExercise>,          &MakeExercise<OptionsPromptExercise>};

}  // namespace

std::shared_ptr<IExercise> CreateExercise(int32_t type) {
  if (type < 0 || type >= static_cast<int32_t>(kExerciseMakers.size())) return nullptr;
  const ExerciseMaker maker = kExerciseMakers[type];
  return maker != nullptr ? maker() : nullptr;
}

void RegisterExerciseKinds() {
  for (size_t type = 0; type < kExerciseMakers.size(); ++type) {
    if (kExerciseMakers[type] != nullptr) ExerciseLibrary::SetExerciseKind(static_cast<int32_t>(type), kExerciseMakers[type]);
  }
  IExercise::SceneHooks hooks;
  hooks.clearHeadUpText = [](Core* owner) { ExerciseServices::For(owner)->ClearHeadUpText(); };
  IExercise::SetSceneHooks(std::move(hooks));
}
