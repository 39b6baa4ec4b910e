/*
 * Runs an exercise that asks for nothing but a click. Init() makes the button and its label,
 * Start() closes the menu and locks its button, and each Update() shows the prompt and redraws the
 * button until the click reaches Complete(). Complete() and Stop() both unlock the menu button and
 * clear the button's scene. The static JSON helpers work on plain values, so they need no
 * PromptExercise.
 */
#include "foundation/learningmodules/promptexercise.h"

#include <json/json.h>

#include "foundation/learningmodules/exercisejson.h"
#include "interactiveobject/interactivepoint.h"

namespace {

const SceneExercise::ButtonPlacement kContinuePlacement{-0.125f, -0.1f, {0.235f, 0.235f, 0.235f, 0.275f}};

}  // namespace

PromptExercise::PromptExercise() : PromptExercise(nullptr, {}, {}) {}

PromptExercise::PromptExercise(const std::string& prompt) : PromptExercise(nullptr, prompt, {}) {}

PromptExercise::PromptExercise(Core* owner, const std::string& prompt, const std::string& explanation)
    : SceneExercise(owner, prompt, explanation, 0), m_version(k_promptExerciseVersion) {}

void PromptExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(true);
  m_results.possiblePoints = 0;
  // Wrapped before the button is made, because SceneName() takes its text from the shown prompt.
  // Complete() and Stop() must arrive at the same name to find the button's scene.
  m_shownPrompt = Services().WordWrap(m_prompt, kWrapWidth, kWrapStyle);
  m_continueButton = CreateExerciseButton(WhileAlive<>([this] { Complete(); }), SceneName());
  m_continueLabel = MakeLabelTexture("Continue");
}

void PromptExercise::Start() {
  m_started = true;
  if (Services().IsMenuOpen()) Services().PressMenuButton();
  Services().SetMenuButtonEnabled(false);
}

void PromptExercise::Update(float) {
  ShowPrompt();
  if (m_continueButton != nullptr) DrawExerciseButton(*m_continueButton, m_continueLabel, kContinuePlacement);
}

// The button's own click leads here; m_continueButton still shares ownership of the button, so
// clearing the scene does not destroy it in the middle of its callback.
void PromptExercise::Complete() {
  IExercise::Complete();
  Services().SetMenuButtonEnabled(true);
  Services().ClearScene(SceneName());
  m_results.earnedPoints = 0;
}

void PromptExercise::Stop() {
  IExercise::Stop();
  Services().SetMenuButtonEnabled(true);
  Services().ClearScene(SceneName());
}

Json::Value PromptExercise::PromptJson(int32_t version, const std::string& prompt) {
  Json::Value value(Json::objectValue);
  value["version"] = version;
  value["prompt"] = prompt;
  return value;
}

bool PromptExercise::ReadPromptJson(const Json::Value& value, int32_t& version, std::string& prompt) {
  // Both values are read into locals first, so a good version beside a bad prompt changes neither
  // output.
  int32_t readVersion = 0;
  std::string readPrompt;
  if (!ExerciseJson::Has(value, "version") || !ExerciseJson::Has(value, "prompt") ||
      !ExerciseJson::ReadInt(value, "version", readVersion) || !ExerciseJson::ReadString(value, "prompt", readPrompt)) {
    return false;
  }
  version = readVersion;
  prompt = std::move(readPrompt);
  return true;
}

Json::Value PromptExercise::GetAsJson() const { return PromptJson(m_version, m_prompt); }

bool PromptExercise::LoadFromJson(const Json::Value& value) { return ReadPromptJson(value, m_version, m_prompt); }

PromptExerciseRecord PromptExercise::GetRecord() const { return PromptRecord(m_version); }

void PromptExercise::LoadRecord(const PromptExerciseRecord& record) { LoadPromptRecord(record, m_version); }
