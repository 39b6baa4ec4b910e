#include "menustates/corepodiumplayback.h"

#include "core.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"

PresentationManager* CorePodiumPlayback::Presentations() const {
  return m_core != nullptr ? m_core->GetPresentationManager() : nullptr;
}
NarrationPlayer* CorePodiumPlayback::Narration() const {
  return m_core != nullptr ? m_core->GetNarrationPlayer() : nullptr;
}
LearningModuleState* CorePodiumPlayback::Module() const {
  return m_core != nullptr ? m_core->GetLearningModuleState() : nullptr;
}

int CorePodiumPlayback::PresentationState() const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetState() : 0;
}

std::vector<int> CorePodiumPlayback::PresentationItemKinds() const {
  std::vector<int> kinds;
  if (const PresentationManager* presentations = Presentations()) {
    for (const PresentationFile::PresentationItemType kind : presentations->GetCurrentPresentationOrder())
      kinds.push_back(static_cast<int>(kind));
  }
  return kinds;
}

std::vector<float> CorePodiumPlayback::PresentationNarrationDurations() const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetCurrentPresentationNarrationDurations() : std::vector<float>();
}

float CorePodiumPlayback::PresentationDuration() const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetCurrentPlayingPresentationDuration() : 0.0f;
}

std::string CorePodiumPlayback::PresentationTitle() const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetCurrentPresentation().header.title : std::string();
}

std::string CorePodiumPlayback::SceneName(int index) const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetSceneName(index) : std::string();
}

bool CorePodiumPlayback::IsSceneCompleted(int index) const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr && presentations->IsSceneCompleted(index);
}

int CorePodiumPlayback::PresentationIndex() const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetPresentationIndex() : 0;
}

float CorePodiumPlayback::PresentationElapsedSeconds() const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetElapsedSeconds() : 0.0f;
}

bool CorePodiumPlayback::IsSeekEnabled() const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr && presentations->GetIsSeekEnabled();
}

void CorePodiumPlayback::PlayNextPresentationItem() {
  if (PresentationManager* presentations = Presentations()) presentations->PlayNextPresentationItem();
}

void CorePodiumPlayback::PlayPreviousPresentationItem() {
  if (PresentationManager* presentations = Presentations()) presentations->PlayPreviousPresentationItem();
}

void CorePodiumPlayback::StopPresentation() {
  if (PresentationManager* presentations = Presentations()) presentations->StopPlaying(false);
}

void CorePodiumPlayback::SeekPresentation(int item, float seconds) {
  if (PresentationManager* presentations = Presentations()) presentations->Seek(seconds, item);
}

Raster CorePodiumPlayback::PresentationSeekThumbnail(float seconds) const {
  const PresentationManager* presentations = Presentations();
  return presentations != nullptr ? presentations->GetSeekThumbnail(seconds) : Raster();
}

int CorePodiumPlayback::NarrationState() const {
  const NarrationPlayer* narration = Narration();
  return narration != nullptr ? narration->GetState() : 0;
}

float CorePodiumPlayback::NarrationDuration() const {
  const NarrationPlayer* narration = Narration();
  return narration != nullptr ? narration->GetPlayingNarrationDuration() : 0.0f;
}

std::string CorePodiumPlayback::NarrationName() const {
  const NarrationPlayer* narration = Narration();
  return narration != nullptr ? narration->GetPlayingNarrationName() : std::string();
}

float CorePodiumPlayback::NarrationElapsedSeconds() const {
  const NarrationPlayer* narration = Narration();
  return narration != nullptr ? static_cast<float>(narration->GetElapsedSeconds()) : 0.0f;
}

void CorePodiumPlayback::PauseNarration() {
  if (NarrationPlayer* narration = Narration()) narration->PausePlaying();
}

void CorePodiumPlayback::ResumeNarration() {
  if (NarrationPlayer* narration = Narration()) narration->ResumePlaying();
}

void CorePodiumPlayback::StopNarration() {
  if (NarrationPlayer* narration = Narration()) narration->StopPlaying();
}

void CorePodiumPlayback::PlayNarration(const std::string& name) {
  if (NarrationPlayer* narration = Narration()) narration->Play(name);
}

void CorePodiumPlayback::SeekNarration(float seconds) {
  if (NarrationPlayer* narration = Narration()) narration->Seek(seconds);
}

Raster CorePodiumPlayback::NarrationSeekThumbnail(float seconds) const {
  const NarrationPlayer* narration = Narration();
  return narration != nullptr ? narration->GetSeekThumbnail(seconds) : Raster();
}

float CorePodiumPlayback::NextTimeMultiplier() const {
  const NarrationPlayer* narration = Narration();
  return narration != nullptr ? narration->GetNextTimeMultiplier() : 1.0f;
}

void CorePodiumPlayback::ChangePlaybackSpeed(bool faster) {
  if (NarrationPlayer* narration = Narration()) narration->ChangePlaybackSpeed(faster);
}

void CorePodiumPlayback::PerformVolumeCallback() {
  if (NarrationPlayer* narration = Narration()) narration->PerformVolumeCallback();
}

bool CorePodiumPlayback::HasExercises() const {
  const LearningModuleState* module = Module();
  return module != nullptr && module->HasExercises();
}

std::string CorePodiumPlayback::LearningModuleName() const {
  const LearningModuleState* module = Module();
  return module != nullptr ? module->GetCurrentLearningModuleName() : std::string();
}

void CorePodiumPlayback::NextExercise() {
  if (LearningModuleState* module = Module()) module->GoToNextExercise();
}

void CorePodiumPlayback::GoToExercise(int index) {
  if (LearningModuleState* module = Module()) module->GoToExercise(index);
}
