/*
 * Maps exercise type numbers to factories and fills exercises from JSON text. One table serves
 * both CreateExercise and RegisterExerciseKinds, so the exercise library and direct callers get
 * the same class for a number. Loading parses the text first and then leaves the members to the
 * exercise's own LoadFromJson.
 */
#include "foundation/learningmodules/exercisekinds.h"

#include <array>
#include <functional>
#include <stdexcept>

#include <json/json.h>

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
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using ExerciseMaker = std::shared_ptr<IExercise> (*)();

// Gives the kinds one plain function signature that returns the base type, so their makers fit in
// a constant table. The position in that table is the type number: a new kind must stand at its
// own number, and reordering the entries would change what a number creates.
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
  // A table with fewer makers than NumberOfExerciseTypes still compiles and ends in null entries,
  // hence the null check below.
  const ExerciseMaker maker = kExerciseMakers[type];
  return maker != nullptr ? maker() : nullptr;
}

bool LoadExerciseFromJsonText(IExercise& exercise, const std::string& text) {
  Json::Value value;
  std::string reason;
  if (!CommentedJson::Parse(text, value, reason)) {
    Log(1, "The exercise JSON text does not parse: %s", CommentedJson::OneLine(reason).c_str());
    return false;
  }
  // LoadFromJson returns only a bool, so a general reason is set beforehand for the log line.
  reason = "a member is missing or of another type";
  try {
    if (exercise.LoadFromJson(value)) return true;
  } catch (const std::runtime_error& error) {
    reason = error.what();
  }
  const int32_t type = exercise.GetExerciseType();
  // The range is checked before the name table is indexed. For a number outside it the line reads
  // "is no known exercise".
  const bool named = type >= 0 && static_cast<size_t>(type) < k_exerciseTypeNames.size();
  Log(1, "The JSON text is no %s exercise: %s", named ? k_exerciseTypeNames[type].c_str() : "known", reason.c_str());
  return false;
}

void RegisterExerciseKinds() {
  for (size_t type = 0; type < kExerciseMakers.size(); ++type) {
    if (kExerciseMakers[type] != nullptr) ExerciseLibrary::SetExerciseKind(static_cast<int32_t>(type), kExerciseMakers[type]);
  }
  IExercise::SceneHooks hooks;
  // The services are looked up when the hook runs, not when it is installed, so a factory put in
  // place later by ExerciseServices::Scoped is used.
  hooks.clearHeadUpText = [](Core* owner) { ExerciseServices::For(owner)->ClearHeadUpText(); };
  IExercise::SetSceneHooks(std::move(hooks));
}
