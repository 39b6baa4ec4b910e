#pragma once
// MeshSelectionExerciseRecorder: records a surface-selection exercise from
// the surface a teacher selects in the current project with the mesh
// selector tool; "Complete" (shown while a surface is selected) makes the
// exercise "Select surface <name>" worth one point and keeps the scene.
// Either end gives the teacher's tool back.
//
// Without a project, or with a project without surfaces, it cancels itself
// and says why.
//
// Thread: render thread.
#include "foundation/learningmodules/exerciserecorder.h"

class MeshSelectionExerciseRecorder : public ExerciseRecorder {
 public:
  MeshSelectionExerciseRecorder() = default;

  void Init(Core* owner) override;
  void Start() override;
  void Update(float dt) override;
  void Finish() override;
  void Cancel() override;

 private:
  FloatingButton m_complete;
};
