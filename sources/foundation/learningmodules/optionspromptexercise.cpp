/*
 * Presents a survey page and completes when it is submitted. Start opens the page and passes
 * Complete as the callback; Complete and Stop both end in CloseSurvey, which undoes what Start did
 * to the menu. The callback takes no arguments, so the answers do not pass through this class.
 */
#include "foundation/learningmodules/optionspromptexercise.h"

#include <json/json.h>

#include "foundation/learningmodules/exercisejson.h"

OptionsPromptExercise::OptionsPromptExercise() : SceneExercise(nullptr, {}, {}, 0) {}

void OptionsPromptExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(false);
  m_results.possiblePoints = m_possiblePoints;
}

void OptionsPromptExercise::Start() {
  m_started = true;
  // The covered state is kept in this instance, so the same exercise that opened the page has to
  // close it.
  OpenMenuPage(ExerciseServices::kSurveyMenu, m_covered);
  Services().ShowSurvey(WhileAlive<>([this] { Complete(); }), m_options, m_prompt);
  Services().SetMenuButtonEnabled(false);
}

void OptionsPromptExercise::Complete() {
  IExercise::Complete();
  CloseSurvey();
}

void OptionsPromptExercise::Stop() {
  IExercise::Stop();
  CloseSurvey();
}

void OptionsPromptExercise::CloseSurvey() {
  // Start disables the menu button, so both ways out must enable it again.
  Services().SetMenuButtonEnabled(true);
  CloseMenuPage(ExerciseServices::kSurveyMenu, m_covered);
}

Json::Value OptionsPromptExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  value["version"] = m_version;
  value["prompt"] = m_prompt;
  ExerciseJson::WriteStrings(value, "options", m_options);
  return value;
}

bool OptionsPromptExercise::LoadFromJson(const Json::Value& value) {
  int32_t version = 0;
  std::string prompt;
  std::vector<std::string> options;
  if (!ExerciseJson::Has(value, "version") || !ExerciseJson::Has(value, "options") ||
      !ExerciseJson::ReadInt(value, "version", version) || !ExerciseJson::ReadString(value, "prompt", prompt) ||
      !ExerciseJson::ReadStrings(value, "options", options)) {
    return false;
  }
  // Assigned only after every read has succeeded, so a refused document leaves the exercise as it
  // was.
  m_version = version;
  m_prompt = std::move(prompt);
  m_options = std::move(options);
  return true;
}

OptionsExerciseRecord OptionsPromptExercise::GetRecord() const {
  return {m_version, m_prompt, m_explanation, m_options, m_possiblePoints};
}

// Init copies the explanation and points into m_results, so a record loaded later does not show
// there until Init runs again.
void OptionsPromptExercise::LoadRecord(const OptionsExerciseRecord& record) {
  m_version = record.version;
  m_prompt = record.prompt;
  m_explanation = record.explanation;
  m_options = record.options;
  m_possiblePoints = record.possiblePoints;
}
