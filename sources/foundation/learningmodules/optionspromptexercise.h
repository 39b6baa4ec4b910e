#pragma once
// OptionsPromptExercise (type 8, "Survey"): a survey page in the menu with
// the prompt and one rated row per option; submitting completes it (the
// page sends the answers itself). Worth 0 points; runs without a headset.
//
// Start pushes the survey page unless it is already in front, saving the
// menu-open flag and the menu views 0 to 5 in this exercise; Complete and
// Stop pop the page and put them back, whether or not this exercise
// pushed it.
//
// JSON: "version", "prompt" and "options" (required, absent without
// options).
//
// Thread: render thread.
#include <string>
#include <vector>

#include "foundation/learningmodules/sceneexercise.h"

class OptionsPromptExercise : public SceneExercise {
 public:
  OptionsPromptExercise();

  void Init(Core* owner) override;
  bool GetIsFailable() const override { return false; }
  void Start() override;
  void Stop() override;
  void Complete() override;
  bool RequiresVR() const override { return false; }
  int32_t GetExerciseType() const override { return LearningModuleRecord::Options; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  OptionsExerciseRecord GetRecord() const;
  void LoadRecord(const OptionsExerciseRecord& record);
#endif

  const std::vector<std::string>& GetOptions() const { return m_options; }
  void SetOptions(std::vector<std::string> options) { m_options = std::move(options); }

 private:
  void CloseSurvey();

  int32_t m_version = 1;
  std::vector<std::string> m_options;
  CoveredMenu m_covered;
};
