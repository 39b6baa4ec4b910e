#pragma once
// What the presentation manager needs of services outside it besides the
// narration player's own services (the menus' prompt, the viewer podium
// and the learning module, narrationservices.h): the narration player as
// the show drives it, the HUD's warnings, the slide show and the in-VR
// display, the menus' seek bar, the video capture and the open projects.
// Each operation's own body is the answer of a service that is not there
// (nothing plays, nothing is open, nothing is recorded); the Core's form
// (corepresentationservices.h) forwards to what exists, and tests hand
// doubles.
//
// Threads: the frame thread, like the manager. The conversion job never
// calls these from its worker: it posts its starts to the main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "datalibraries/presentationfile.h"

class WhisperRunner;

class PresentationServices {
 public:
  virtual ~PresentationServices() = default;

  // --- The narration player ---
  // Its state: 0 Idle, 1 Recording, 2 Playing, 3 Paused, 4 SavePrompt.
  virtual int32_t GetNarrationState() const { return 0; }
  // Starts a narration the presentation carries; false when it does not
  // start.
  virtual bool PlayNarration(const PresentationFile::Narration& narration) { return false; }
  virtual void StopNarration() {}
  virtual bool SeekNarration(double seconds) { return false; }
  // Seconds into the narration being played.
  virtual double GetNarrationElapsedSeconds() const { return 0.0; }
  virtual void ClearSubtitles() {}
  // The rate of the narration's audio, which a video's sound takes.
  virtual int32_t GetNarrationAudioSampleRate() const { return 12000; }

  // --- Speech to text (null: every transcription fails) ---
  virtual std::shared_ptr<WhisperRunner> GetSpeechToText() const { return nullptr; }
  // Starts converting a narration of the presentation being converted to
  // the current narration format; false when it cannot start.
  virtual bool ConvertPresentationNarration(const PresentationFile::Narration& narration) { return false; }
  // Starts converting the library narration `name` in place.
  virtual void ConvertNarration(const std::string& name) {}

  // --- Heads-up display ---
  virtual void ShowWarning(const std::string& text, int durationMs) {}

  // --- Slides and the in-VR display ---
  // Ends the slide show on the room's TV.
  virtual void CloseSlideShow() {}
  // Takes the shown supplemental image off the TV.
  virtual void ClearDisplayImage() {}
  // Puts the in-VR display back in front of the viewer.
  virtual void ResetVirtualDisplay() {}
  // The podium goes to its viewer mode, which shows the slides.
  virtual void ShowPodiumViewerMode() {}
  // The current preview rebuilds its images at its next update (the
  // slides of the presentation being started).
  virtual void RequestPreviewReload() {}

  // --- The menus' seek bar ---
  virtual void ReloadSeekableUIElements() {}
  // Moves the seek bar to the show's current time and item.
  virtual void UpdateCurrentPresentationTime() {}

  // --- Video capture ---
  virtual bool IsCapturingVideo() const { return false; }
  // Makes the video being captured end.
  virtual void EndVideo() {}

  // --- The class dashboard ---
  // Whether it hears of shows (the device reports to it or binds to the
  // cloud headset service by itself).
  virtual bool ReportsToDashboard() const { return false; }
  virtual int32_t GetLastPresentationStatus() const { return 0; }
  virtual void SetLastPresentationStatus(int32_t status) {}

  // --- Open projects ---
  virtual bool HasOpenProject() const { return false; }
  // The name of the main project (or the attached one); empty without it.
  virtual std::string GetOpenProjectName(bool attached) const { return ""; }
  // Closes the projects and leaves the menus at their root state.
  virtual void CloseProjectsToDemoMenu() {}
};
