#pragma once
// VoiceExercise (type 7, "Voice"): a question answered by speaking or
// typing into the voice prompt of the in-VR display. Either answer button
// ("Save" or "Skip") completes it; with a text that differs from the last
// saved one it earns its points, keeps the text, copies the dictation
// recording to its save path and uploads the copy for the user (under the
// administrator id when there is one) and for the joined class. The same
// text again saves and uploads nothing. A recording that cannot be copied
// whole is said on the head-up display (kAnswerNotSavedText) and logged,
// and nothing is uploaded. Runs without a headset.
//
// The save path is relative to its location ("voiceExercise.wav" in
// Documents by default); the player gives each voice exercise of a module
// a path of its own.
//
// JSON: that of PromptExercise.
//
// Thread: render thread.
#include <string>

#include "foundation/learningmodules/sceneexercise.h"

class VoiceExercise : public SceneExercise {
 public:
  static constexpr const char* kDefaultSavePath = "voiceExercise.wav";
  static constexpr float kSilenceTimeout = 3.0f;
  static constexpr const char* kAnswerNotSavedText = "Your spoken answer could not be saved.";
  static constexpr int kAnswerNotSavedMs = 5000;

  // One possible point.
  VoiceExercise();
  explicit VoiceExercise(const std::string& prompt);
  VoiceExercise(Core* owner, const std::string& prompt, const std::string& explanation, int32_t possiblePoints);
  VoiceExercise(const VoiceExercise& other) = default;

  void Init(Core* owner) override;
  bool GetIsFailable() const override { return false; }
  void Start() override;
  void Stop() override;
  void Complete() override;
  bool RequiresVR() const override { return false; }
  int32_t GetExerciseType() const override { return LearningModuleRecord::Voice; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  PromptExerciseRecord GetRecord() const;
  void LoadRecord(const PromptExerciseRecord& record);
#endif

  void SetSaveLocation(const std::string& path, NQ::Location::Type location = NQ::Location::Documents);
  const std::string& GetSavePath() const { return m_savePath; }
  NQ::Location::Type GetSaveLocation() const { return m_saveLocation; }
  const std::string& GetLastAnswer() const { return m_lastAnswer; }

 private:
  void SaveAnswer(const std::string& text);
  void UploadAnswer();
  void HidePrompt();

  int32_t m_version;
  std::string m_savePath = kDefaultSavePath;
  NQ::Location::Type m_saveLocation = NQ::Location::Documents;
  std::string m_lastAnswer;
};
