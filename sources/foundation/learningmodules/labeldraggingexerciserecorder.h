#pragma once
// LabelDraggingExerciseRecorder: records a label-dragging exercise from the
// labels a teacher places in the current project with the label tool. The
// teacher starts from no placed labels; "Complete" turns every placed
// label into a target (its text, position and lead-line end), offers the
// labels left unplaced as extra ones and keeps the scene. Either end gives
// the project its own labels back and the teacher's tool.
//
// Without a project, or with a project without labels, it cancels itself
// and says why.
//
// Thread: render thread.
#include "foundation/learningmodules/exerciserecorder.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"

class LabelDraggingExerciseRecorder : public ExerciseRecorder {
 public:
  LabelDraggingExerciseRecorder() = default;

  void Init(Core* owner) override;
  void Start() override;
  void Update(float dt) override;
  void Finish() override;
  void Cancel() override;
  int32_t GetExerciseType() const override { return LearningModuleRecord::LabelDragging; }

 private:
  void MakeExercise();

  FloatingButton m_complete;
};
