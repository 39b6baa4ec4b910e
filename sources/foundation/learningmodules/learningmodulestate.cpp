/*
 * Plays the exercises of a loaded module in turn. m_module is the module as loaded, m_running the
 * list being played and m_current the index into it; both lists share the same exercise objects.
 * StartModule fills and prepares m_running, Update starts and advances the current exercise, and
 * Stop empties the list but keeps m_module. The navigation methods move the index and leave
 * starting to the next Update. An index equal to the list's size means the end was passed, so
 * AtEnd must be tested before Current is used.
 */
#include "foundation/learningmodules/learningmodulestate.h"

#include <stdexcept>

#include "datalibraries/narrationlibrary.h"
#include "foundation/learningmodules/corelearningmoduleservices.h"
#include "foundation/learningmodules/filenamefilter.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/learningmodules/voiceexercise.h"
#include "misc/csharpcallback.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// A module record without a name or exercises: version, name length and
// exercise count.
constexpr uint64_t kEmptyModuleFileBytes = 12;

void PerformModuleCallback(CSharpCallback* callback) {
  if (callback != nullptr) callback->PerformVoidCallback();
}

}  // namespace

LearningModuleState::LearningModuleState(Core* owner)
    : LearningModuleState(owner, std::make_shared<CoreLearningModuleServices>(owner)) {}

LearningModuleState::LearningModuleState(Core* owner, std::shared_ptr<LearningModuleServices> services)
    : m_owner(owner), m_services(std::move(services)) {}

// Does not go through Stop(), which would stop just the current exercise and also call the host
// back.
LearningModuleState::~LearningModuleState() {
  // Every exercise of a running module was initialised, and some listen to
  // the Core's event hub until they stop; the hub goes after this state.
  for (const LearningModule::ExerciseInfo& entry : m_running) entry.exercise->Stop();
}

bool LearningModuleState::ReadModule(const NQ::FileHandle& file, LearningModule& module) {
  const std::string path = file.GetPath().string();
  if (!file.Valid()) {
    Log(1, "The learning module %s cannot be opened", path.c_str());
    return false;
  }
  // A file of exactly 12 bytes is refused here; from 13 bytes on the reader decides and throws if
  // the content is short.
  if (file.GetSize() <= kEmptyModuleFileBytes) {
    Log(1, "The learning module %s holds no exercises (%llu bytes)", path.c_str(),
        static_cast<unsigned long long>(file.GetSize()));
    return false;
  }
  try {
    // Assigned only once the whole read has succeeded, so `module` keeps its value when Read
    // throws.
    module = LearningModule::Read(file);
    return true;
  } catch (const std::exception& error) {
    // A damaged or foreign file reaches here from a menu's event handler.
    LOG_ERROR("The learning module %s could not be read: %s", path.c_str(), error.what());
    return false;
  }
}

void LearningModuleState::RunLearningModule(const std::string& name) {
  // The file name LearningModule::WriteFile gives a module of that name.
  const std::string fileName = SanitisedFileName(name) + LearningModule::kExtension;
  // Read into a local first: on failure the loaded module and a running one stay as they were.
  LearningModule module;
  if (!m_services->HasNarrationFile(fileName)) {
    Log(1, "The learning module %s is not in the narration library", fileName.c_str());
  } else {
    const NQ::FileHandle file = NQ::FileSystem::OpenFile(m_services->NarrationFilePath(fileName), NQ::IFile::FILE_READ,
                                                         NQ::Location::ProgramData);
    if (ReadModule(file, module)) {
      m_module = std::move(module);
      // Must come before StartModule, as it stops the running module and would end the new one
      // too. The podium is reloaded last because HasExercises is true only while a module runs.
      m_services->ClearPresentationState();
      StartModule();
      m_services->ReloadViewerPodium();
      return;
    }
  }
  m_services->ShowWarning(kFailedText, kFailedMs);
}

void LearningModuleState::RunPresentationLearningModule(const LearningModule& module) {
  // The copy shares its exercises with the caller's module, so progress shows in both.
  // ClearPresentationState is not called here, as it would stop the presentation as well.
  m_module = module;
  StartModule();
}

// Unlike ReadModule this sets no minimum size, and the player's own module is left alone.
LearningModule LearningModuleState::LoadFromVQA(const std::string& fileName, bool useNarrationLibrary) {
  const NQ::FileHandle file = useNarrationLibrary
                                  ? NQ::FileSystem::OpenFile(m_services->NarrationFilePath(fileName),
                                                             NQ::IFile::FILE_READ, NQ::Location::ProgramData)
                                  : NQ::FileSystem::OpenFile(fileName, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    Log(1, "The learning module %s cannot be opened", fileName.c_str());
    return LearningModule();
  }
  try {
    return LearningModule::Read(file);
  } catch (const std::exception& error) {
    LOG_ERROR("The learning module %s could not be read: %s", fileName.c_str(), error.what());
    return LearningModule();
  }
}

void LearningModuleState::StartModule() {
  m_running.clear();
  // An entry without an exercise (a host's) has nothing to run.
  for (const LearningModule::ExerciseInfo& entry : m_module.GetExercises()) {
    // The rest of the class dereferences entry.exercise without a check and relies on this filter.
    // Indices therefore count running entries: in a module of A, an empty entry and B, B has index
    // 1.
    if (entry.exercise != nullptr) m_running.push_back(entry);
  }
  // Taken once, so all voice files of one start carry the same time and differ by their number.
  const std::string dateTime = NQ::FileSystem::GenDateTimeSecStr();
  int32_t voiceCount = 0;
  for (LearningModule::ExerciseInfo& entry : m_running) PrepareExercise(entry, voiceCount, dateTime);
  NumberMultipleChoice();
  m_current = 0;
  // Called last, when the list and the index already describe the new module to a host that asks.
  PerformModuleCallback(m_playCallback);
}

void LearningModuleState::PrepareExercise(LearningModule::ExerciseInfo& entry, int32_t& voiceCount,
                                          const std::string& dateTime) {
  IExercise& exercise = *entry.exercise;
  exercise.Reset();
  exercise.Init(m_owner);
  exercise.SetToolchain(m_toolchain);
  if (entry.type != LearningModuleRecord::Voice) return;
  if (auto* voice = dynamic_cast<VoiceExercise*>(&exercise)) {
    voice->SetSaveLocation(
        RemoveFileNameCharacters(m_module.GetName()) + "_" + std::to_string(voiceCount) + "_" + dateTime + ".wav",
        NQ::Location::Documents);
  }
  // Other types returned above, so only voice entries count: voice, multiple choice, voice in a
  // module "Heart" gives "Heart_0_..." and "Heart_1_...".
  ++voiceCount;
}

// A question's position is known as it joins the block, the total only when the block ends. For
// question, question, voice, question the voice entry closes a block of two (1 of 2, 2 of 2), and
// the last question becomes 1 of 1.
void LearningModuleState::NumberMultipleChoice() {
  std::vector<MultipleChoiceExercise*> block;
  const auto closeBlock = [&block] {
    for (MultipleChoiceExercise* member : block) member->SetTotalSequenceCount(static_cast<int32_t>(block.size()));
    block.clear();
  };
  for (const LearningModule::ExerciseInfo& entry : m_running) {
    auto* question = entry.type == LearningModuleRecord::MultipleChoice
                         ? dynamic_cast<MultipleChoiceExercise*>(entry.exercise.get())
                         : nullptr;
    if (question == nullptr) {
      closeBlock();
      continue;
    }
    block.push_back(question);
    question->SetSequence(static_cast<int32_t>(block.size()));
  }
  // A block that reaches the end of the list has no other entry after it to close it.
  closeBlock();
}

void LearningModuleState::Update(double dt) {
  if (m_running.empty()) return;
  // Moves at most one entry per call. With two entries, completing the second takes m_current from
  // 1 to 2, which is the end, and the module stops in this same call.
  if (!AtEnd() && Current().GetIsCompleted()) ++m_current;
  if (AtEnd()) {
    Stop();
    return;
  }
  IExercise& exercise = Current();
  if (!exercise.RequiresVR() || m_services->UsesVirtualDisplay()) {
    if (!exercise.GetIsStarted()) exercise.Start();
    exercise.Update(static_cast<float>(dt));
    // Time is counted only in this branch, so waiting outside VR is not added to the exercise.
    exercise.ElapseTime(static_cast<float>(dt));
  } else {
    m_services->ShowText(kEnterVRText, kEnterVRMs);
  }
}

// m_running must not be empty, as back() on an empty vector is undefined; callers test that first.
bool LearningModuleState::LastCompleted() const { return m_running.back().exercise->GetIsCompleted(); }

void LearningModuleState::GoToNextExercise() {
  if (m_running.empty() || LastCompleted()) return;
  if (!AtEnd()) {
    Current().Complete();
    ++m_current;
  }
  // Skipping the last exercise stops the module at once, without waiting for Update.
  if (AtEnd()) Stop();
}

void LearningModuleState::GoToPreviousExercise(bool stopAtFirst) {
  if (m_running.empty() || LastCompleted() || AtEnd()) return;
  IExercise& exercise = Current();
  // Set before Complete, so that the exercise already knows it is being left backwards while it
  // completes.
  exercise.SetIsBackPressed();
  exercise.Complete();
  // Clears the completion just made; otherwise Update would step over this exercise when the
  // student returns to it. The previous entry is reset for the same reason. On the first entry
  // without `stopAtFirst` the index stays, so this exercise begins again.
  exercise.Reset();
  if (m_current > 0) {
    --m_current;
    Current().Reset();
  } else if (stopAtFirst) {
    Stop();
  }
}

// Only while an exercise is in progress: a module that ended or was stopped
// stays loaded, and must not keep the podium up nor the panels hidden.
bool LearningModuleState::HasExercises() const { return !m_module.GetExercises().empty() && IsRunning(); }

void LearningModuleState::GoToExercise(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_running.size()) return;
  if (!AtEnd()) {
    Current().Complete();
    // A question keeps its page for the next one of its run; a jump
    // elsewhere ends what it kept (stopping a completed exercise scores
    // nothing more).
    if (static_cast<size_t>(index) != m_current + 1) Current().Stop();
  }
  m_current = static_cast<size_t>(index);
  // A finished entry would be passed over in the next frame.
  Current().Reset();
}

bool LearningModuleState::OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                  NQ::VR::IController::Button button) {
  if (m_running.empty() || AtEnd()) return false;
  return Current().OnPress(std::move(controller), std::move(other), button);
}

bool LearningModuleState::OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                    NQ::VR::IController::Button button) {
  if (m_running.empty() || AtEnd()) return false;
  return Current().OnUnpress(std::move(controller), std::move(other), button);
}

void LearningModuleState::Stop() {
  if (m_running.empty()) return;
  if (!AtEnd()) Current().Stop();
  // Emptied before the host is called, so a callback that asks sees an idle player and one that
  // calls Stop again returns at the first line.
  m_running.clear();
  m_current = 0;
  // Clears a prompt to enter VR that may still be showing.
  m_services->ShowText(std::string(), 0);
  PerformModuleCallback(m_stopCallback);
}

bool LearningModuleState::IsRunning() const { return !m_running.empty() && !LastCompleted(); }

// The caller shares ownership, so the exercise stays valid after the module stops.
std::shared_ptr<IExercise> LearningModuleState::GetCurrentExercise() const {
  return m_running.empty() || AtEnd() ? nullptr : m_running[m_current].exercise;
}
