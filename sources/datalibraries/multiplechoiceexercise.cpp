/*
 * Turns an exercise into JSON and back. Loading demands only the prompt; other members that are
 * missing or of the wrong type become empty or 0.
 */
#include "datalibraries/multiplechoiceexercise.h"

#include <json/json.h>

namespace {

std::string Text(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

int32_t Int(const Json::Value& value) {
  // asInt throws for a number out of range, so that is tested first: 3000000000 gives 0, as does
  // the text "5".
  return value.isNumeric() && value.isConvertibleTo(Json::intValue) ? value.asInt() : 0;
}

}  // namespace

MultipleChoiceExercise::MultipleChoiceExercise(const std::string& prompt, const std::vector<std::string>& options,
                                               const std::string& answer)
    : m_prompt(prompt), m_options(options), m_answer(answer), m_possiblePoints(1), m_questionType(1) {}

Json::Value MultipleChoiceExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  value["Prompt"] = m_prompt;
  value["Explanation"] = m_explanation;
  // Set explicitly, so that an exercise without options still writes an array.
  value["Options"] = Json::Value(Json::arrayValue);
  for (const std::string& option : m_options) value["Options"].append(option);
  value["Answer"] = m_answer;
  value["PossiblePoints"] = m_possiblePoints;
  value["QuestionType"] = m_questionType;
  return value;
}

bool MultipleChoiceExercise::LoadFromJson(const Json::Value& value) {
  // Checked before any member changes, so a refused value leaves the exercise as it was.
  if (!value.isObject() || !value["Prompt"].isString()) return false;
  m_prompt = value["Prompt"].asString();
  m_explanation = Text(value["Explanation"]);
  m_options.clear();
  if (value["Options"].isArray()) {
    for (const Json::Value& option : value["Options"]) m_options.push_back(Text(option));
  }
  m_answer = Text(value["Answer"]);
  m_possiblePoints = Int(value["PossiblePoints"]);
  m_questionType = Int(value["QuestionType"]);
  return true;
}
