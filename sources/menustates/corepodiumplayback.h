#pragma once
// CorePodiumPlayback: the viewer podium's playback read from and driven
// through the Core's players: the presentation manager, the narration
// player and the learning-module state. Each is looked up at the call; a
// Core without one answers for it as nothing plays.
//
// Ownership: the menu state machine makes one when the Core is injected;
// it borrows the Core. Thread: render thread only.
#include <string>
#include <vector>

#include "menustates/podiumplayback.h"

class Core;
class LearningModuleState;
class NarrationPlayer;
class PresentationManager;

class CorePodiumPlayback : public PodiumPlayback {
 public:
  explicit CorePodiumPlayback(Core* core) : m_core(core) {}

  int PresentationState() const override;
  std::vector<int> PresentationItemKinds() const override;
  std::vector<float> PresentationNarrationDurations() const override;
  float PresentationDuration() const override;
  std::string PresentationTitle() const override;
  std::string SceneName(int index) const override;
  bool IsSceneCompleted(int index) const override;
  int PresentationIndex() const override;
  float PresentationElapsedSeconds() const override;
  bool IsSeekEnabled() const override;
  void PlayNextPresentationItem() override;
  void PlayPreviousPresentationItem() override;
  void StopPresentation() override;
  void SeekPresentation(int item, float seconds) override;
  Raster PresentationSeekThumbnail(float seconds) const override;

  int NarrationState() const override;
  float NarrationDuration() const override;
  std::string NarrationName() const override;
  float NarrationElapsedSeconds() const override;
  void PauseNarration() override;
  void ResumeNarration() override;
  void StopNarration() override;
  void PlayNarration(const std::string& name) override;
  void SeekNarration(float seconds) override;
  Raster NarrationSeekThumbnail(float seconds) const override;
  float NextTimeMultiplier() const override;
  void ChangePlaybackSpeed(bool faster) override;
  void PerformVolumeCallback() override;

  bool HasExercises() const override;
  std::string LearningModuleName() const override;
  void NextExercise() override;
  void GoToExercise(int index) override;

 private:
  PresentationManager* Presentations() const;
  NarrationPlayer* Narration() const;
  LearningModuleState* Module() const;

  Core* const m_core;
};
