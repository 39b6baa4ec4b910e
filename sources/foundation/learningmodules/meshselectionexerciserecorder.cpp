/*
 * Turns the surface a teacher selects into a MeshSelectionExercise. Init checks that there is
 * something to select and clears the selection, Start brings up the selector tool, and Update
 * offers the button while a surface is selected. Finish reads the selection again, captures the
 * scene and builds the exercise from both.
 */
#include "foundation/learningmodules/meshselectionexerciserecorder.h"

#include "foundation/learningmodules/meshselectionexercise.h"

namespace {

constexpr const char* kSurfacePromptStart = "Select surface ";
constexpr const char* kSurfaceExplanation = "Surface Selection Exercise";
constexpr int32_t kSurfacePoints = 1;
constexpr int kConfirmationWidth = 2000;
constexpr int kConfirmationMs = 3000;

}  // namespace

void MeshSelectionExerciseRecorder::Init(Core* owner) {
  ExerciseRecorder::Init(owner);
  m_complete = MakeCompleteButton();
  if (!Services().HasProject()) {
    RefuseWith("A project is required for this exercise");
  } else if (!Services().HasMeshes()) {
    RefuseWith("A project with surfaces is required for this exercise");
  } else {
    // With the old selection cleared, the button in Update waits for a surface picked during this
    // recording.
    Services().SelectMesh(std::string());
  }
}

void MeshSelectionExerciseRecorder::Start() {
  ExerciseRecorder::Start();
  Services().ShowTool(PreviousToolOnFirstHand(), "MeshSelectorTool");
}

void MeshSelectionExerciseRecorder::Update(float dt) {
  ShowInstruction("Select a surface");
  ExerciseRecorder::Update(dt);
  std::string selected;
  if (Services().HasProject() && Services().GetSelectedMeshName(selected)) DrawCompleteButton(m_complete, dt);
}

void MeshSelectionExerciseRecorder::Finish() {
  ExerciseRecorder::Finish();
  std::string name;
  // Without a selected surface no exercise is made, since the name goes into both the prompt and
  // the expected answer: selecting Wall gives the prompt "Select surface Wall" and the answer
  // Wall.
  if (!Services().HasProject() || !Services().GetSelectedMeshName(name)) return;
  NarrationIndexEntry snapshot;
  CaptureWorldState(snapshot);
  m_exercise = std::make_shared<MeshSelectionExercise>(m_owner, kSurfacePromptStart + name, kSurfaceExplanation, kSurfacePoints, name,
                                                       Services().GetCurrentProjectName(), snapshot);
  const std::string confirmation = Services().WordWrap("Selected surface " + name, kConfirmationWidth, "Heading1");
  Services().ShowHeadUpText(confirmation, kConfirmationMs, glm::vec2(0.0f), true);
  RestorePreviousTool();
}

void MeshSelectionExerciseRecorder::Cancel() {
  ExerciseRecorder::Cancel();
  RestorePreviousTool();
}
