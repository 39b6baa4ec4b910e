/*
 * Runs one recording at a time and turns its result into an entry of the exercise library.
 * RecordExercise fills m_recorder, Update drives it and clears it once it has ended, and a
 * finished exercise goes on through prompts: AskToSave, then either Save or AskForTitle followed
 * by Save. Nothing waits for an answer, so the exercise lives on only in the callbacks that
 * captured it, and WhileAlive wraps those that use this state. Prompts, menus and the library are
 * reached through m_services; the recorder itself gets the Core.
 */
#include "foundation/learningmodules/learningmodulerecorderstate.h"

#include "datalibraries/iexercise.h"
#include "foundation/learningmodules/controllerexerciserecorder.h"
#include "foundation/learningmodules/corelearningmoduleservices.h"
#include "foundation/learningmodules/filenamefilter.h"
#include "foundation/learningmodules/labeldraggingexerciserecorder.h"
#include "foundation/learningmodules/meshselectionexerciserecorder.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"
#include "toolchain/toolchain.h"

namespace {

constexpr const char* kSaveQuestionTitle = "Save Question?";
constexpr const char* kTitleDictationPrompt = "Dictate new exercise title:";

std::string SaveQuestionMessage(const std::string& title) {
  return "The question \"" + title + "\" will be saved<n>to the question list and can be deleted at any time.";
}

}  // namespace

LearningModuleRecorderState::LearningModuleRecorderState(Core* owner)
    : LearningModuleRecorderState(owner, std::make_shared<CoreLearningModuleServices>(owner)) {}

LearningModuleRecorderState::LearningModuleRecorderState(Core* owner, std::shared_ptr<LearningModuleServices> services)
    : m_owner(owner), m_services(std::move(services)) {}

LearningModuleRecorderState::~LearningModuleRecorderState() = default;

// Null is the sign for a type that cannot be recorded; RecordExercise then returns before it
// touches the state, which stays idle.
std::shared_ptr<ExerciseRecorder> LearningModuleRecorderState::MakeRecorder(int32_t type) {
  switch (type) {
    case LearningModuleRecord::Controller:
      return std::make_shared<ControllerExerciseRecorder>();
    case LearningModuleRecord::SurfaceSelection:
      return std::make_shared<MeshSelectionExerciseRecorder>();
    case LearningModuleRecord::LabelDragging:
      return std::make_shared<LabelDraggingExerciseRecorder>();
    default:
      return nullptr;
  }
}

void LearningModuleRecorderState::RecordExercise(int32_t type, bool firstHand) {
  // A recorder that has finished but is not collected blocks a new one too; replacing it here
  // would lose its exercise before AskToSave sees it.
  if (m_recorder != nullptr) return;
  std::shared_ptr<ExerciseRecorder> recorder = MakeRecorder(type);
  if (recorder == nullptr) return;
  m_recorder = recorder;
  recorder->Init(m_owner);
  recorder->SetToolchain(m_toolchain);
  // Recorders that switch the hand's tool give it back afterwards.
  std::string tool;
  // Without a tool chain the recorder gets an empty tool name and slot 0. The first hand goes with
  // the right slot, the other hand with the left.
  size_t slot = 0;
  if (m_toolchain != nullptr) {
    tool = firstHand ? m_toolchain->GetToolName() : m_toolchain->GetOtherHandToolName();
    slot = firstHand ? m_toolchain->GetRightSlotIndex() : m_toolchain->GetLeftSlotIndex();
  }
  recorder->SetPreviousTool(tool, firstHand, static_cast<int32_t>(slot));
  // The teacher works in the scene.
  if (m_services->IsMenuOpen() && !recorder->IsCancelled()) m_services->PressMenuButton();
}

void LearningModuleRecorderState::Update(double dt) {
  if (m_recorder == nullptr) return;
  // Tested before IsFinished, so a recorder that reports both is dropped without a prompt.
  if (m_recorder->IsCancelled()) {
    m_recorder.reset();
    // Both menus are marked because the state does not keep which hand the recording was for.
    m_menusDirty = {true, true};
    return;
  }
  if (m_recorder->IsFinished()) {
    // The exercise is taken out before the recorder is released. With m_recorder empty before the
    // prompt opens, a new recording can begin while the question is still unanswered.
    const std::shared_ptr<IExercise> exercise = m_recorder->GetExercise();
    m_recorder.reset();
    if (exercise != nullptr) AskToSave(exercise);
    return;
  }
  if (!m_recorder->RequiresVR() || m_services->UsesVirtualDisplay()) {
    if (!m_recorder->IsStarted()) {
      m_menusDirty = {true, true};
      m_recorder->Start();
    }
    // Taking the headset off only holds these updates back; back in VR the recording goes on
    // without a second Start, as long as the recorder still reports itself started.
    m_recorder->Update(static_cast<float>(dt));
  } else {
    // Asked for again each frame with a 500 ms duration, so the text lapses by itself soon after
    // the teacher enters VR.
    m_services->ShowText(kEnterVRText, kEnterVRMs);
  }
}

void LearningModuleRecorderState::Stop() {
  // The recorder is only told to cancel; the next Update releases it and marks the menus.
  if (m_recorder != nullptr) m_recorder->Cancel();
}

bool LearningModuleRecorderState::IsRunning() const {
  return m_recorder != nullptr && !m_recorder->IsFinished() && !m_recorder->IsCancelled();
}

bool LearningModuleRecorderState::OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                          NQ::VR::IController::Button button) {
  return m_recorder != nullptr && m_recorder->OnPress(std::move(controller), std::move(other), button);
}

bool LearningModuleRecorderState::OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                            NQ::VR::IController::Button button) {
  return m_recorder != nullptr && m_recorder->OnUnpress(std::move(controller), std::move(other), button);
}

std::string LearningModuleRecorderState::FirstFreeTitle(const std::string& base) const {
  std::string title = base;
  // With "Heart" and "Heart_1" in the library, base "Heart" is taken, n = 1 gives "Heart_1", also
  // taken, and n = 2 gives "Heart_2", which is returned. The number is always put after the base,
  // never after an earlier try.
  for (int n = 1; m_services->HasExerciseEntry(title); ++n) title = base + "_" + std::to_string(n);
  return title;
}

std::string LearningModuleRecorderState::ProposeTitle(const IExercise& exercise) const {
  const std::vector<std::string>& names = k_exerciseTypeNames;
  const int32_t type = exercise.GetExerciseType();
  // A type outside the name table gives an empty name instead of an access out of range.
  const std::string typeName = type >= 0 && static_cast<size_t>(type) < names.size() ? names[type] : std::string();
  return FirstFreeTitle(exercise.RequiresProject() ? exercise.GetProjectName() + "_" + typeName : typeName);
}

// The weak pointer expires when this state is destroyed, as m_alive is its only owner. Wrap every
// callback that captures `this` and is handed to the services, since a prompt can outlive the
// state. The pointer is not held during the call, so this relies on callbacks and destruction
// sharing the render thread.
std::function<void()> LearningModuleRecorderState::WhileAlive(std::function<void()> call) const {
  return [alive = std::weak_ptr<const char>(m_alive), call = std::move(call)] {
    if (alive.lock() != nullptr) call();
  };
}

void LearningModuleRecorderState::AskToSave(const std::shared_ptr<IExercise>& exercise) {
  const std::string title = ProposeTitle(*exercise);
  LearningModuleServices::Confirmation confirmation;
  confirmation.title = kSaveQuestionTitle;
  confirmation.message = SaveQuestionMessage(title);
  confirmation.acceptText = "Save As";
  confirmation.declineText = "Cancel";
  confirmation.alternativeText = "Save";
  confirmation.accept = WhileAlive([this, exercise, title] { AskForTitle(exercise, title); });
  // A callable that does nothing, because calling an empty std::function would throw
  // std::bad_function_call.
  confirmation.decline = [] {};
  confirmation.alternative = WhileAlive([this, exercise, title] { Save(title, exercise); });
  m_services->ShowConfirmation(confirmation);
}

void LearningModuleRecorderState::AskForTitle(const std::shared_ptr<IExercise>& exercise, const std::string& proposed) {
  LearningModuleServices::Dictation dictation;
  dictation.prompt = kTitleDictationPrompt;
  dictation.acceptText = "Save";
  dictation.declineText = "Cancel";
  dictation.silenceTimeout = kDictationSilenceTimeout;
  dictation.filter = RemoveFileNameCharacters;
  // Going back works the title out anew rather than reusing `proposed`.
  dictation.decline = WhileAlive([this, exercise] { AskToSave(exercise); });
  dictation.accept = WhileAlive([this, exercise] {
    // Typed text does not pass the transcription filter.
    const std::string text = RemoveFileNameCharacters(m_services->GetDictatedText());
    // The dictated title is made unique like a proposed one: "Heart" becomes "Heart_1" when the
    // library already has "Heart".
    if (!text.empty()) Save(FirstFreeTitle(text), exercise);
  });
  m_services->ShowDictation(dictation);
  m_services->RunAfterTask(WhileAlive([this, proposed] { m_services->SetDictationStatus(proposed); }));
}

void LearningModuleRecorderState::Save(const std::string& title, const std::shared_ptr<IExercise>& exercise) {
  if (!m_services->AddExerciseEntry(title, exercise)) {
    m_services->ShowWarning("\"" + title + "\"" + kNotSavedText, kNotSavedMs);
  }
}
