/*
 * Holds the common state of an exercise: flags that Start, Stop and Complete set and Reset clears,
 * and the defaults a kind may override. Stop and Complete also reach the scene through one set of
 * hooks shared by all exercises.
 */
#include "datalibraries/iexercise.h"

const int32_t k_learningModuleVersion = 1;
const int32_t k_controllerButtonExerciseVersion = 1;
const int32_t k_mutipleChoiceExerciseVersion = 2;
const int32_t k_meshSelectionExerciseVersion = 3;
const int32_t k_LabelDraggingExerciseVersion = 4;
const int32_t k_promptExerciseVersion = 1;
const int32_t k_voiceExerciseVersion = 1;

// The order is the type index and the names are section keys in the library file, so moving or
// renaming one changes how stored exercises are found.
const std::vector<std::string> k_exerciseTypeNames = {
    "Menu",           "Multiple Choice", "Controller", "Prompt", "Surface Selection",
    "Tool Selection", "Label Dragging",  "Voice",      "Survey"};

namespace {

IExercise::SceneHooks& Hooks() {
  static IExercise::SceneHooks hooks;
  return hooks;
}

void ClearHeadUpText(Core* owner) {
  // Calling an empty std::function throws, hence the test.
  if (Hooks().clearHeadUpText) Hooks().clearHeadUpText(owner);
}

}  // namespace

void IExercise::SetSceneHooks(SceneHooks hooks) { Hooks() = std::move(hooks); }

IExercise::IExercise(Core* owner, std::string prompt, std::string explanation, int32_t possiblePoints)
    : m_owner(owner), m_prompt(std::move(prompt)), m_explanation(std::move(explanation)),
      m_possiblePoints(possiblePoints) {}

void IExercise::Update(float) {}

bool IExercise::OnPress(ControllerPtr, ControllerPtr, Button) { return false; }

bool IExercise::OnUnpress(ControllerPtr, ControllerPtr, Button) { return false; }

void IExercise::Start() { m_started = true; }

void IExercise::Stop() {
  m_stopped = true;
  ClearHeadUpText(m_owner);
}

void IExercise::Complete() {
  m_completed = true;
  ClearHeadUpText(m_owner);
}

std::string IExercise::GetDetailedResults(int32_t) const { return std::string(); }

// Clears flags alone; the results, with the elapsed time added so far, and the shown prompt stay.
void IExercise::Reset() {
  m_started = false;
  m_completed = false;
  m_stopped = false;
  m_backPressed = false;
}

std::string IExercise::ExplanationOrPrompt(bool quoted) const {
  const std::string& text = m_explanation.empty() ? m_prompt : m_explanation;
  return quoted ? Quoted(text) : text;
}
