#pragma once
// PodiumPlayback: what the viewer podium reads of playback and asks of it:
// the presentation manager's presentation, the narration player's
// narration and the learning module's exercises. The application fills it
// from those services; this base answers as when nothing plays (states 0,
// no items, durations 0, speed 1) and ignores every request, which is what
// an engine without them gets.
//
// States follow the players: PresentationState 1 while a presentation
// plays; NarrationState 2 playing, 3 paused.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "menustates/seekbarmapping.h"

class PodiumPlayback {
 public:
  static constexpr int kPresentationPlaying = 1;
  static constexpr int kNarrationPlaying = 2;
  static constexpr int kNarrationPaused = 3;

  virtual ~PodiumPlayback() = default;

  // The view the seek bar's arithmetic reads.
  SeekBarMapping::PlaybackView View() const;
  bool IsPresenting() const { return PresentationState() == kPresentationPlaying; }
  bool IsNarrating() const;

  virtual int PresentationState() const { return 0; }
  virtual std::vector<int> PresentationItemKinds() const { return {}; }
  virtual std::vector<float> PresentationNarrationDurations() const { return {}; }
  virtual float PresentationDuration() const { return 0.0f; }
  virtual std::string PresentationTitle() const { return {}; }
  virtual std::string SceneName(int) const { return {}; }
  virtual bool IsSceneCompleted(int) const { return false; }
  virtual int PresentationIndex() const { return 0; }
  virtual float PresentationElapsedSeconds() const { return 0.0f; }
  virtual bool IsSeekEnabled() const { return false; }
  virtual void PlayNextPresentationItem() {}
  virtual void PlayPreviousPresentationItem() {}
  virtual void StopPresentation() {}
  virtual void SeekPresentation(int, float) {}
  // The scene at `seconds` as an 8-bit RGB picture; invalid when there is
  // none.
  virtual Raster PresentationSeekThumbnail(float) const { return Raster(); }

  virtual int NarrationState() const { return 0; }
  virtual float NarrationDuration() const { return 0.0f; }
  virtual std::string NarrationName() const { return {}; }
  virtual float NarrationElapsedSeconds() const { return 0.0f; }
  virtual void PauseNarration() {}
  virtual void ResumeNarration() {}
  virtual void StopNarration() {}
  virtual void PlayNarration(const std::string&) {}
  virtual void SeekNarration(float) {}
  virtual Raster NarrationSeekThumbnail(float) const { return Raster(); }
  virtual float NextTimeMultiplier() const { return 1.0f; }
  // One step up (true) or down the speeds 0.5 to 2.0.
  virtual void ChangePlaybackSpeed(bool) {}
  // Tells the narration's audio that the global gain changed.
  virtual void PerformVolumeCallback() {}

  virtual bool HasExercises() const { return false; }
  virtual std::string LearningModuleName() const { return {}; }
  virtual void NextExercise() {}
  virtual void GoToExercise(int) {}
};
