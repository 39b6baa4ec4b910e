/*
 * Forwards learning-module requests to services that a Core hands out: head-up text, menus,
 * prompts, narration files and the exercise library. The methods that need the Core fetch their
 * service anew on each call through ModuleService, so no service pointer is kept between calls.
 * When the Core or the service is missing, actions do nothing and queries answer false or an empty
 * value. RunAfterTask is the exception: it goes to the TaskManager singleton and works without a
 * Core.
 */
#include "foundation/learningmodules/corelearningmoduleservices.h"

#include "core.h"
#include "datalibraries/exerciselibrary.h"
#include "datalibraries/narrationlibrary.h"
#include "menustates/menustatemachine.h"
#include "presentations/presentationmanager.h"
#include "scene/hud.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/confirmationprompt.h"
#include "virtualdisplay/voiceprompt.h"
#include "vrselector/vrselector.h"

namespace {

// `getter` is a pointer to a Core member function, and its type is deduced. T has to be named by
// the caller because the conditional needs a common pointer type for the getter's result and
// nullptr. Null therefore means either no Core or no such service, and callers treat both alike.
template <class T, class Getter>
T* ModuleService(Core* core, Getter getter) {
  return core != nullptr ? (core->*getter)() : nullptr;
}

}  // namespace

void CoreLearningModuleServices::ShowWarning(const std::string& text, int durationMs) {
  if (HUD* hud = ModuleService<HUD>(m_core, &Core::GetHUD)) hud->ShowWarning(text, durationMs);
}

void CoreLearningModuleServices::ShowText(const std::string& text, int durationMs) {
  if (HUD* hud = ModuleService<HUD>(m_core, &Core::GetHUD)) hud->ShowText(text, durationMs, true);
}

bool CoreLearningModuleServices::UsesVirtualDisplay() {
  const VRSelector* selector = ModuleService<VRSelector>(m_core, &Core::GetVRSelector);
  return selector != nullptr && selector->ShouldUseVirtualDisplay();
}

bool CoreLearningModuleServices::HasNarrationFile(const std::string& fileName) {
  const NarrationLibrary* library = ModuleService<NarrationLibrary>(m_core, &Core::GetNarrationLibrary);
  return library != nullptr && library->HasFile(fileName);
}

// An empty path means there was no library to ask. HasNarrationFile answers false in that same
// case, so asking it first tells the two apart.
boost::filesystem::path CoreLearningModuleServices::NarrationFilePath(const std::string& fileName) {
  const NarrationLibrary* library = ModuleService<NarrationLibrary>(m_core, &Core::GetNarrationLibrary);
  return library != nullptr ? library->GetPathFromFilename(fileName) : boost::filesystem::path();
}

void CoreLearningModuleServices::ClearPresentationState() {
  if (auto* presentations = ModuleService<PresentationManager>(m_core, &Core::GetPresentationManager)) {
    presentations->ClearState();
  }
}

void CoreLearningModuleServices::ReloadViewerPodium() {
  if (auto* menus = ModuleService<MenuStateMachine>(m_core, &Core::GetMenuStateMachine)) menus->ReloadViewerPodium();
}

bool CoreLearningModuleServices::IsMenuOpen() {
  const auto* menus = ModuleService<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  return menus != nullptr && menus->IsMenuOpen();
}

void CoreLearningModuleServices::PressMenuButton() {
  if (auto* menus = ModuleService<MenuStateMachine>(m_core, &Core::GetMenuStateMachine)) menus->OnMenuButton();
}

// Texts and callbacks are all set before Show, so the prompt never appears with those of an
// earlier confirmation. Without a prompt none of the callbacks is called from here, so a caller
// must not count on getting an answer.
void CoreLearningModuleServices::ShowConfirmation(const Confirmation& confirmation) {
  ConfirmationPrompt* prompt = ModuleService<ConfirmationPrompt>(m_core, &Core::GetConfirmationPrompt);
  if (prompt == nullptr) return;
  prompt->SetTitleAndMessage(confirmation.message, confirmation.title);
  prompt->SetAcceptText(confirmation.acceptText);
  prompt->SetDeclineText(confirmation.declineText);
  prompt->SetAlternativeText(confirmation.alternativeText);
  prompt->SetAcceptCallback(confirmation.accept);
  prompt->SetDeclineCallback(confirmation.decline);
  prompt->SetAlternativeCallback(confirmation.alternative);
  prompt->Show();
}

void CoreLearningModuleServices::ShowDictation(const Dictation& dictation) {
  VoicePrompt* prompt = ModuleService<VoicePrompt>(m_core, &Core::GetVoicePrompt);
  if (prompt == nullptr) return;
  prompt->SetAcceptText(dictation.acceptText);
  prompt->SetDefaultText(dictation.declineText);
  prompt->SetPromptText(dictation.prompt);
  prompt->SetSilenceTimeout(dictation.silenceTimeout);
  prompt->SetTranscriptionFilter(dictation.filter);
  prompt->SetAcceptCallback(dictation.accept);
  prompt->SetDeclineCallback(dictation.decline);
  prompt->Show();
}

// Reads whatever text the shared voice prompt holds at this moment; an empty string can also mean
// that there is no prompt.
std::string CoreLearningModuleServices::GetDictatedText() {
  const VoicePrompt* prompt = ModuleService<VoicePrompt>(m_core, &Core::GetVoicePrompt);
  return prompt != nullptr ? prompt->GetText() : std::string();
}

void CoreLearningModuleServices::SetDictationStatus(const std::string& text) {
  if (VoicePrompt* prompt = ModuleService<VoicePrompt>(m_core, &Core::GetVoicePrompt)) prompt->SetStatusText(text);
}

bool CoreLearningModuleServices::HasExerciseEntry(const std::string& title) {
  const ExerciseLibrary* library = ModuleService<ExerciseLibrary>(m_core, &Core::GetExerciseLibrary);
  return library != nullptr && library->HasEntry(title);
}

// False covers both a missing library and an entry the library refused. Without a library the &&
// stops before the move, and this call's share of `exercise` ends with the parameter.
bool CoreLearningModuleServices::AddExerciseEntry(const std::string& title, std::shared_ptr<IExercise> exercise) {
  auto* library = ModuleService<ExerciseLibrary>(m_core, &Core::GetExerciseLibrary);
  return library != nullptr && library->AddEntry(title, std::move(exercise));
}

// The task's own work is an empty lambda; `job` is attached as its completion, so it runs only
// once the task has had its turn. The completion is set before AddTask, so the task is never
// queued without it.
void CoreLearningModuleServices::RunAfterTask(Callback job) {
  auto* task = new TaskManager::Task([] {});
  task->SetCompletion(std::move(job));
  TaskManager::GetInstance().AddTask(task);
}
