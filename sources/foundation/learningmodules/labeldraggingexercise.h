#pragma once
// LabelDraggingExercise (type 6, "Label Dragging"): restores a recorded
// scene of a project and asks the student to drag text labels onto target
// places with the label tool, which snaps a dropped label onto a near
// target (GetPositionCollision). Free targets are marked, targets with a
// lead line show it, and once as many labels are placed as there are
// targets a "Continue" button floats in front of the user; pressing it
// completes the exercise with one point per label that lies on a target
// of its own text (within one project unit, the nearest target deciding,
// the first on ties).
//
// Labels: entry i below the target count belongs on target i; later
// entries are extra labels without a target. Positions, second positions
// (the ends of the lead lines) and sizes are per target and of equal
// length.
//
// JSON: "version", "prompt", "project", "labels" (objects with "label",
// "pos" {x, y, z}, "size" and, from version 4, "pos2"; null "pos" and
// "size" for the extra labels) and, from version 3, "worldState" (the
// scene as Base64 of its record). An exercise of version 3 or more without
// a scene loads as version 2; a scene text that holds no whole record
// throws the records' "IO Error. Failed on ..." with nothing changed.
//
// Thread: render thread.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/learningmodules/sceneexercise.h"

class LabelDraggingExercise : public SceneExercise {
 public:
  LabelDraggingExercise();
  LabelDraggingExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                        int32_t possiblePoints, const std::string& projectName, const std::vector<std::string>& labels,
                        const std::vector<glm::vec3>& positions, const std::vector<float>& sizes,
                        const NarrationIndexEntry& snapshot, const std::vector<glm::vec3>& secondPositions);
  LabelDraggingExercise(const LabelDraggingExercise& other) = default;
  ~LabelDraggingExercise() override;

  // The label-dragging exercise that runs (started and neither completed
  // nor stopped since), whose targets the label tool snaps to; null when
  // none runs.
  static LabelDraggingExercise* GetRunning();

  void Init(Core* owner) override;
  void Start() override;
  void Update(float dt) override;
  void Stop() override;
  void Complete() override;
  bool GetIsFailable() const override { return false; }
  bool RequiresProject() const override { return true; }
  bool ContainsWorldState() const override { return true; }
  std::string GetSupplementalFile() const override { return m_snapshot.state.GetSupplementalImageName(); }
  int32_t GetExerciseType() const override { return LearningModuleRecord::LabelDragging; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  LabelDraggingExerciseRecord GetRecord() const;
  void LoadRecord(const LabelDraggingExerciseRecord& record);
#endif
  std::string GetDetailedResultsHeader() const override;
  std::string GetDetailedResults(int32_t questionNumber) const override;

  std::vector<std::string> GetLabelTexts() const { return m_labels; }
  std::vector<glm::vec3> GetLabelPositions() const { return m_positions; }
  std::vector<float> GetLabelPositionSizes() const { return m_sizes; }
  // The format version it is stored and run at (WorldStateSnapshot::
  // StoredVersion): a new exercise without a recorded scene is one of the
  // last version without.
  int32_t GetVersion() const;
  // The world position of the nearest target closer than the snap radius
  // (0.04 scaled with the project view) to the world position `position`,
  // the first on ties; `position` unchanged when none is that close or no
  // project is open.
  glm::vec3 GetPositionCollision(const glm::vec3& position);

 private:
  size_t TargetCount() const { return m_positions.size(); }
  void PrepareScene();
  void DrawTargets(const std::vector<ExerciseServices::PlacedLabel>& placed);
  // The text of the target nearest to the project position `position`
  // closer than one unit (the first on ties); empty with none.
  std::string LabelAt(const glm::vec3& position) const;
  // What Complete and Stop share: scene prepared cleared, menu button and
  // first hand given back.
  void EndRun();
  void SetRunning(bool running);

  NarrationIndexEntry m_snapshot;
  std::vector<std::string> m_labels;
  std::vector<glm::vec3> m_positions;
  std::vector<glm::vec3> m_secondPositions;
  std::vector<float> m_sizes;
  int32_t m_version = k_LabelDraggingExerciseVersion;
  bool m_scenePrepared = false;
  std::vector<ExerciseServices::PlacedLabel> m_placedLabels;
  std::shared_ptr<InteractivePoint> m_continueButton;
  ExerciseServices::Label m_continueLabel;
};
