/*
 * Walks the student through a list of expected GUI actions. OnEvent moves m_currentStep forward as
 * matching events arrive, while Update shows the prompt of the step at that index, or completes
 * the exercise once the index has reached the end. Init must come first, as it attaches the owner
 * and subscribes. Both loaders end in SetSteps, which replaces the list and restarts the count.
 */
#include "foundation/learningmodules/menuexercise.h"

#include <json/json.h>

#include <array>

#include "foundation/learningmodules/exercisejson.h"
#include "nqframework/nqgui/nqeventmanager.h"

namespace {

// Paired by index with the pointers from StepFields. The JSON loops run to the size of that array,
// so a field added there needs a key at the same position here, or the loops read past this table.
constexpr const char* kStepKeys[] = {"action", "argument", "checked", "pressed", "prompt"};
const glm::vec2 kStepPromptOffset(0.0f, 0.1f);

// The step's texts in the order of kStepKeys.
template <class StepType>
auto StepFields(StepType& step) {
  // A const step yields pointers to const strings for writing JSON, a mutable one yields pointers
  // that LoadFromJson fills; either way the step must outlive the array.
  return std::array{&step.action, &step.argument, &step.checked, &step.pressed, &step.prompt};
}

bool TextMatches(const std::string& expected, const std::string& actual) {
  return expected.empty() || expected == actual;
}

bool FlagMatches(const std::string& expected, bool actual) {
  if (expected.empty()) return true;
  if (expected == "true") return actual;
  if (expected == "false") return !actual;
  return false;
}

}  // namespace

MenuExercise::MenuExercise() : SceneExercise(nullptr, {}, {}, 1) {}

void MenuExercise::SetSteps(std::vector<Step> steps) {
  m_steps = std::move(steps);
  m_currentStep = 0;
}

void MenuExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(false);
  m_results.possiblePoints = m_possiblePoints;
  m_currentStep = 0;
  if (NQ::EventManager* events = Services().GetEventManager()) {
    events->Subscribe<NQ::BasicEvents::GUIAction>(this, NQ::kAllEventCategories);
  }
}

// One event advances at most one step, and an event that doesn't match is ignored without
// resetting progress. With two different steps A and B, the events B, A, B finish the list: the
// first B is dropped because A was still expected.
void MenuExercise::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (m_currentStep >= m_steps.size()) return;
  if (Matches(m_steps[m_currentStep], event)) ++m_currentStep;
}

bool MenuExercise::Matches(const Step& step, const NQ::BasicEvents::GUIAction& event) {
  return TextMatches(step.action, event.action) && TextMatches(step.argument, event.argument) &&
         FlagMatches(step.checked, event.state) && FlagMatches(step.pressed, event.inProgress);
}

void MenuExercise::Update(float) {
  // An empty step list meets this test at once, since 0 >= 0, so the first Update completes the
  // exercise.
  if (m_currentStep >= m_steps.size()) {
    Complete();
    return;
  }
  Services().ShowHeadUpText(m_steps[m_currentStep].prompt, kPromptDurationMs, kStepPromptOffset, true);
}

void MenuExercise::Complete() {
  IExercise::Complete();
  StopListening();
  m_results.earnedPoints = m_possiblePoints;
}

void MenuExercise::Stop() {
  IExercise::Stop();
  StopListening();
}

void MenuExercise::StopListening() {
  if (NQ::EventManager* events = NQ::EventListener<NQ::BasicEvents::GUIAction>::GetEventManager()) {
    events->Unsubscribe<NQ::BasicEvents::GUIAction>(this);
  }
}

Json::Value MenuExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  value["version"] = m_version;
  for (const Step& step : m_steps) {
    Json::Value object(Json::objectValue);
    const auto fields = StepFields(step);
    for (size_t key = 0; key < fields.size(); ++key) object[kStepKeys[key]] = *fields[key];
    value["events"].append(object);
  }
  return value;
}

bool MenuExercise::LoadFromJson(const Json::Value& value) {
  int32_t version = 0;
  if (!ExerciseJson::Has(value, "version") || !ExerciseJson::Has(value, "events") ||
      !ExerciseJson::ReadInt(value, "version", version) || !value["events"].isArray()) {
    return false;
  }
  std::vector<Step> steps;
  for (const Json::Value& object : value["events"]) {
    if (!object.isObject()) return false;
    Step step;
    const auto fields = StepFields(step);
    for (size_t key = 0; key < fields.size(); ++key) {
      if (!ExerciseJson::ReadString(object, kStepKeys[key], *fields[key])) return false;
    }
    steps.push_back(std::move(step));
  }
  // Reached only when every step has been read, so a refused document leaves the old version,
  // steps and progress in place.
  m_version = version;
  SetSteps(std::move(steps));
  return true;
}

MenuExerciseRecord MenuExercise::GetRecord() const {
  MenuExerciseRecord record{m_version, m_prompt, m_explanation, m_possiblePoints, {}};
  for (const Step& step : m_steps) {
    record.events.push_back({step.action, step.argument, step.checked, step.pressed, step.prompt});
  }
  return record;
}

void MenuExercise::LoadRecord(const MenuExerciseRecord& record) {
  m_version = record.version;
  m_prompt = record.prompt;
  m_explanation = record.explanation;
  m_possiblePoints = record.possiblePoints;
  std::vector<Step> steps;
  for (const MenuExerciseEvent& event : record.events) {
    // The five strings are matched by position to the declaration order in Step; swapping two
    // would still compile.
    steps.push_back({event.action, event.argument, event.checked, event.pressed, event.prompt});
  }
  SetSteps(std::move(steps));
}
