#pragma once
// ToolPairExercise (type 5, "Tool Selection"): asks the student to take
// one or two named tools (tool registry names such as "CutplaneTool") into
// the hands and completes by itself once the hands hold them, either hand
// either tool; an empty second tool asks for the first alone. Names
// compare exactly. Without a toolchain it only shows its prompt.
//
// Its completion earns nothing: the results keep 0 of the 1 possible point
// of a new record.
//
// JSON: "version", "prompt", "tool1" and "tool2", all required.
//
// Thread: render thread.
#include <string>

#include "foundation/learningmodules/sceneexercise.h"

class ToolPairExercise : public SceneExercise {
 public:
  // One possible point, no tools.
  ToolPairExercise();

  void Update(float dt) override;
  void Init(Core* owner) override;
  bool GetIsFailable() const override { return false; }
  int32_t GetExerciseType() const override { return LearningModuleRecord::ToolSelection; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  ToolSelectionExerciseRecord GetRecord() const;
  void LoadRecord(const ToolSelectionExerciseRecord& record);
#endif

  const std::string& GetFirstTool() const { return m_firstTool; }
  const std::string& GetSecondTool() const { return m_secondTool; }
  void SetTools(const std::string& first, const std::string& second);

 private:
  bool HandsHoldTools(const ExerciseServices::HeldTools& held) const;

  int32_t m_version = 1;
  std::string m_firstTool;
  std::string m_secondTool;
};
