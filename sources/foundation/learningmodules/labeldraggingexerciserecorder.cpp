/*
 * Turns the labels a teacher places into a LabelDraggingExercise. Init empties the placements,
 * Update keeps the button and instruction visible, and Finish builds the exercise from what is
 * placed then. Finish and Cancel both restore the project's labels and the previous tool.
 */
#include "foundation/learningmodules/labeldraggingexerciserecorder.h"

#include "foundation/learningmodules/labeldraggingexercise.h"

namespace {

constexpr const char* kLabelPrompt = "Place the labels in the correct locations";
constexpr const char* kLabelExplanation = "Label Dragging Exercise";
constexpr float kTargetSize = 1.0f;

}  // namespace

void LabelDraggingExerciseRecorder::Init(Core* owner) {
  m_owner = owner;
  if (!Services().HasProject()) {
    RefuseWith("A project is required for this exercise");
    return;
  }
  const std::vector<std::string> available = Services().GetAvailableLabels();
  if (available.empty()) {
    RefuseWith("The current project does not contain any labels");
    return;
  }
  // The empty second list takes every label off the project, so that what is placed later is the
  // teacher's work.
  Services().LoadLabels(available, {});
  m_complete = MakeCompleteButton();
  ExerciseRecorder::Init(owner);
}

void LabelDraggingExerciseRecorder::Start() {
  ExerciseRecorder::Start();
  Services().ShowTool(PreviousToolOnFirstHand(), "LabelTool");
}

void LabelDraggingExerciseRecorder::Update(float dt) {
  if (!Services().HasProject()) {
    Cancel();
    return;
  }
  // Init can refuse and leave the recorder cancelled; nothing is drawn then.
  if (IsCancelled()) return;
  if (m_complete.point != nullptr) DrawCompleteButton(m_complete, dt);
  ExerciseRecorder::Update(dt);
  ShowInstruction("Place labels");
}

void LabelDraggingExerciseRecorder::Finish() {
  ExerciseRecorder::Finish();
  if (!Services().HasProject()) return;
  // Must run before LoadLabelsFromDB, which replaces the placements it reads.
  MakeExercise();
  Services().LoadLabelsFromDB();
  RestorePreviousTool();
}

void LabelDraggingExerciseRecorder::MakeExercise() {
  std::vector<std::string> labels;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> secondPositions;
  std::vector<float> sizes;
  for (const ExerciseServices::PlacedLabel& placed : Services().GetPlacedLabels()) {
    labels.push_back(placed.text);
    positions.push_back(placed.position);
    secondPositions.push_back(placed.secondPosition);
    sizes.push_back(kTargetSize);
  }
  // Counted before the unplaced labels join the list: two placed and three left over give five
  // labels, but two positions and two possible points.
  const auto placedCount = static_cast<int32_t>(labels.size());
  for (const std::string& text : Services().GetAvailableLabels()) labels.push_back(text);
  NarrationIndexEntry snapshot;
  CaptureWorldState(snapshot);
  m_exercise = std::make_shared<LabelDraggingExercise>(m_owner, kLabelPrompt, kLabelExplanation, placedCount,
                                                       Services().GetCurrentProjectName(), labels, positions, sizes,
                                                       snapshot, secondPositions);
}

void LabelDraggingExerciseRecorder::Cancel() {
  // Keeps a repeated call, such as from Update without a project, from restoring labels and tool
  // twice.
  if (IsCancelled()) return;
  ExerciseRecorder::Cancel();
  if (Services().HasProject()) Services().LoadLabelsFromDB();
  RestorePreviousTool();
}
