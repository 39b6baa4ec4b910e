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
  ExerciseServices& services = Services();
  if (services.GetFrontMenu() != ExerciseServices::kSurveyMenu) {
    services.PushMenu(ExerciseServices::kSurveyMenu);
    m_savedMenuOpen = services.IsMenuOpen();
    services.SetIsMenuOpen(true);
    for (int view = 0; view < ExerciseServices::kMenuViewCount; ++view) {
      m_savedViews[view] = services.IsViewVisible(view);
      services.SetViewVisible(view, view == 0);
    }
  }
  services.ShowSurvey(WhileAlive<>([this] { Complete(); }), m_options, m_prompt);
  services.SetMenuButtonEnabled(false);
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
  ExerciseServices& services = Services();
  services.SetMenuButtonEnabled(true);
  services.PopMenu();
  services.SetIsMenuOpen(m_savedMenuOpen);
  for (int view = 0; view < ExerciseServices::kMenuViewCount; ++view) services.SetViewVisible(view, m_savedViews[view]);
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
  m_version = version;
  m_prompt = std::move(prompt);
  m_options = std::move(options);
  return true;
}
