#pragma once
// MultipleChoiceExercise (type 1, "Multiple Choice"): one question with
// text options, answered on the question page of the menu. Needs neither a
// headset nor a project.
//
// A run of consecutive questions shares one page: the first question of a
// run pushes it (saving the menu-open flag and the visibility of the menu
// views 0 to 5, process-wide), the next ones reuse it, and the question
// whose sequence number equals the run's count, or the first one left with
// back, pops it and puts the saved flags back. Stop always pops it.
//
// JSON: "version", "prompt", "type" (the question type, carried for the
// authoring side), "options" (absent without options) and "answer".
// Explanation, points, project and sequence are not part of it.
//
// Thread: render thread.
#include <string>
#include <vector>

#include "foundation/learningmodules/sceneexercise.h"

class MultipleChoiceExercise : public SceneExercise {
 public:
  // Question type 1, one possible point.
  MultipleChoiceExercise();
  MultipleChoiceExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                         int32_t possiblePoints, const std::vector<std::string>& options, const std::string& answer);
  MultipleChoiceExercise(const std::string& prompt, const std::vector<std::string>& options,
                         const std::string& answer, int32_t questionType);

  void Init(Core* owner) override;
  bool GetIsFailable() const override { return false; }
  void Start() override;
  void Stop() override;
  void Complete() override;
  bool RequiresVR() const override { return false; }
  int32_t GetExerciseType() const override { return LearningModuleRecord::MultipleChoice; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  MultipleChoiceExerciseRecord GetRecord() const;
  void LoadRecord(const MultipleChoiceExerciseRecord& record);
#endif
  std::string GetDetailedResultsHeader() const override;
  std::string GetDetailedResults(int32_t questionNumber) const override;

  const std::string& GetAnswer() const { return m_answer; }
  std::vector<std::string> GetAnswers() const { return {m_answer}; }
  std::vector<std::string> GetOptions() const { return m_options; }
  const std::string& GetChosenAnswer() const { return m_chosenAnswer; }
  int32_t GetQuestionType() const { return m_questionType; }
  int32_t GetSequence() const { return m_sequence; }
  int32_t GetTotalSequenceCount() const { return m_totalSequenceCount; }
  void SetSequence(int32_t sequence) { m_sequence = sequence; }
  void SetTotalSequenceCount(int32_t count) { m_totalSequenceCount = count; }
  // Shows the question on the front question page with this exercise's
  // answer handler, without pushing a page or saving the menu's flags.
  void SetMenu();
  // What the page calls with the submitted option's text.
  void OnAnswer(const std::string& submitted);

 private:
  int32_t m_version;
  std::vector<std::string> m_options;
  std::string m_answer;
  std::string m_chosenAnswer;
  int32_t m_sequence = 0;
  int32_t m_totalSequenceCount = 0;
  int32_t m_questionType = 1;
};
