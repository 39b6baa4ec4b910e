#pragma once
// MultipleChoiceExercise: a prompt with option texts, one of which is the
// answer. JSON form: {"Prompt", "Explanation", "Options" (array of texts),
// "Answer", "PossiblePoints", "QuestionType"}.
#include <string>
#include <vector>

#include "datalibraries/iexercise.h"

class MultipleChoiceExercise : public IExercise {
 public:
  static constexpr int32_t kType = 1;

  MultipleChoiceExercise() = default;
  // One possible point, no explanation, question type 1.
  MultipleChoiceExercise(const std::string& prompt, const std::vector<std::string>& options, const std::string& answer);

  int32_t GetExerciseType() const override { return kType; }
  Json::Value GetAsJson() const override;
  // False unless the value is an object with a text "Prompt".
  bool LoadFromJson(const Json::Value& value) override;

  const std::string& GetPrompt() const { return m_prompt; }
  const std::string& GetExplanation() const { return m_explanation; }
  const std::vector<std::string>& GetOptions() const { return m_options; }
  const std::string& GetAnswer() const { return m_answer; }
  int32_t GetPossiblePoints() const { return m_possiblePoints; }
  int32_t GetQuestionType() const { return m_questionType; }

 private:
  std::string m_prompt;
  std::string m_explanation;
  std::vector<std::string> m_options;
  std::string m_answer;
  int32_t m_possiblePoints = 0;
  int32_t m_questionType = 0;
};
