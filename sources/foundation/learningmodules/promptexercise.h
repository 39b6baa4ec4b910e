#pragma once
// PromptExercise (type 3, "Prompt"): the prompt on the head-up display and
// a floating "Continue" button in front of the user; pressing the button
// completes it. Worth 0 points.
//
// The button exists from Init on, in the object scene "PromptExercise_"
// followed by the (word-wrapped) prompt, and is drawn only while the
// exercise updates. Completing or stopping clears that scene, so it takes
// away the buttons of every prompt exercise with the same text.
//
// JSON: "version" and "prompt", both required (the voice exercise shares
// it).
//
// Thread: render thread.
#include <memory>
#include <string>

#include "foundation/learningmodules/sceneexercise.h"

class PromptExercise : public SceneExercise {
 public:
  static constexpr const char* kScenePrefix = "PromptExercise_";

  PromptExercise();
  explicit PromptExercise(const std::string& prompt);
  PromptExercise(Core* owner, const std::string& prompt, const std::string& explanation);

  void Update(float dt) override;
  void Init(Core* owner) override;
  bool GetIsFailable() const override { return false; }
  void Start() override;
  void Stop() override;
  void Complete() override;
  int32_t GetExerciseType() const override { return LearningModuleRecord::Prompt; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  PromptExerciseRecord GetRecord() const;
  void LoadRecord(const PromptExerciseRecord& record);
#endif

  // The JSON of a prompt: {"version", "prompt"}.
  static Json::Value PromptJson(int32_t version, const std::string& prompt);
  // False, with both left alone, unless both members are there and right.
  static bool ReadPromptJson(const Json::Value& value, int32_t& version, std::string& prompt);

  // Null before Init.
  const std::shared_ptr<InteractivePoint>& GetContinueButton() const { return m_continueButton; }

 private:
  std::string SceneName() const { return kScenePrefix + GetPrompt(); }

  int32_t m_version;
  std::shared_ptr<InteractivePoint> m_continueButton;
  ExerciseServices::Label m_continueLabel;
};
