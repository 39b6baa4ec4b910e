/*
 * Watches the hands and completes as soon as they hold the wanted tools. Each Update() asks the
 * services what the toolchain's hands hold and either completes or shows the prompt again, so no
 * button or click is involved. The tool names come from SetTools(), which the JSON and record
 * loaders also go through.
 */
#include "foundation/learningmodules/toolpairexercise.h"

#include <json/json.h>

#include "foundation/learningmodules/exercisejson.h"

namespace {

constexpr const char* kToolPairKeys[] = {"version", "prompt", "tool1", "tool2"};

}  // namespace

ToolPairExercise::ToolPairExercise() : SceneExercise(nullptr, {}, {}, 1) {}

void ToolPairExercise::SetTools(const std::string& first, const std::string& second) {
  m_firstTool = first;
  m_secondTool = second;
}

void ToolPairExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(false);
  m_shownPrompt = Services().WordWrap(m_prompt, kWrapWidth, kWrapStyle);
}

void ToolPairExercise::Update(float) {
  ExerciseServices::HeldTools held;
  // `held` is looked at only when GetHeldTools() succeeds; otherwise the prompt is shown and the
  // next frame asks again.
  if (Services().GetHeldTools(m_toolchain.get(), held) && HandsHoldTools(held)) {
    Complete();
  } else {
    ShowPrompt();
  }
}

// With "CutplaneTool" and an empty second name, one hand holding it is enough and the other may
// hold something else. With two names both hands count, in either order; the same name given twice
// needs that tool in both hands.
bool ToolPairExercise::HandsHoldTools(const ExerciseServices::HeldTools& held) const {
  if (m_secondTool.empty()) return held.first == m_firstTool || held.second == m_firstTool;
  return (held.first == m_firstTool && held.second == m_secondTool) ||
         (held.second == m_firstTool && held.first == m_secondTool);
}

// The second tool is written even when it is empty, because LoadFromJson() refuses an object
// without that key.
Json::Value ToolPairExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  value["version"] = m_version;
  value["prompt"] = m_prompt;
  value["tool1"] = m_firstTool;
  value["tool2"] = m_secondTool;
  return value;
}

bool ToolPairExercise::LoadFromJson(const Json::Value& value) {
  for (const char* key : kToolPairKeys) {
    if (!ExerciseJson::Has(value, key)) return false;
  }
  // Everything is read into locals and assigned only after the last read has succeeded, so a
  // refused object leaves the exercise as it was. The tool names are taken as they come, with no
  // check that such tools exist.
  int32_t version = 0;
  std::string prompt;
  std::string first;
  std::string second;
  if (!ExerciseJson::ReadInt(value, "version", version) || !ExerciseJson::ReadString(value, "prompt", prompt) ||
      !ExerciseJson::ReadString(value, "tool1", first) || !ExerciseJson::ReadString(value, "tool2", second)) {
    return false;
  }
  m_version = version;
  m_prompt = std::move(prompt);
  SetTools(first, second);
  return true;
}

ToolSelectionExerciseRecord ToolPairExercise::GetRecord() const {
  return {m_version, m_prompt, m_firstTool, m_secondTool};
}

// The record has no explanation and no points, so those of the exercise stay in place.
void ToolPairExercise::LoadRecord(const ToolSelectionExerciseRecord& record) {
  m_version = record.version;
  m_prompt = record.prompt;
  SetTools(record.tool1, record.tool2);
}
