#pragma once
// What the narration player needs of services outside it: the menus, the
// drawings of the opened project, the learning module, the cloud upload,
// the heads-up display, the presentation being played and the studio drone
// camera. Each operation's own body is the answer of a service that is not
// there (nothing happens, nothing is running, nothing is drawn); the Core's
// form (corenarrationservices.h) forwards to what exists, and tests hand
// doubles. The drawing tool's strokes in progress the player reads from its
// own toolchain.
//
// Threads: the narration player's (the frame thread). No lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "datalibraries/iexercise.h"
#include "datalibraries/presentationfile.h"
#include "foundation/drawings/drawingnodes.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"
#include "projectfileio/dbaccessor.h"

class NarrationServices {
 public:
  using StrokeList = DrawingNodes::StrokeList;
  // A prompt option's action; an empty one hides the option's button.
  using PromptAction = std::function<void()>;

  virtual ~NarrationServices() = default;

  // --- Menus ---
  virtual void ShowPrompt(const std::string& message, const std::string& title,
                          const std::vector<std::string>& options, const std::vector<PromptAction>& actions) {}
  virtual void SetIsMenuOpen(bool open, bool resetPosition) {}
  virtual bool IsMenuOpen() const { return false; }
  virtual void ReloadViewerPodium() {}
  virtual void UpdateNarrationMenuState(uint16_t state) {}
  virtual void UpdatePlaybackSpeed() {}
  // `right`: the second hand.
  virtual void SetTool(bool right, const std::string& name) {}
  // The type id of the front menu state; 0 without menus.
  virtual int32_t GetFrontStateId() const { return 0; }
  // The configuration menu, when it is the front state, shows the volume anew.
  virtual void RefreshConfigMenu() {}

  // --- The room's furniture (a room without its models: switched off) ---
  virtual bool IsRoomOn() const { return false; }
  virtual bool GetKeepTVAndFloor() const { return false; }
  virtual uint8_t GetTableMode() const { return 0; }
  virtual uint8_t GetChairCount() const { return 0; }

  // --- Drawings of the current project (none without one) ---
  virtual bool HasDrawings() const { return false; }
  virtual StrokeList GetCurrentUserDrawings() const { return {}; }
  virtual void SetCurrentUserDrawings(const StrokeList& strokes) {}
  virtual void ReceiveWorldStateDrawings() {}
  // The open projects' annotation managers take their stored annotations
  // again.
  virtual void InjectCurrentProjectDB() {}
  // The dense-voxel renderer's masks start again empty.
  virtual void ClearMasks() {}

  // --- Learning module ---
  virtual bool IsLearningModuleRunning() const { return false; }
  virtual void StopLearningModule() {}
  // Runs a module a presentation carries as its current item.
  virtual void RunPresentationLearningModule(const LearningModuleRecord& module) {}
  virtual void GoToNextExercise() {}
  // `stopAtFirst`: at the first exercise the module stops.
  virtual void GoToPreviousExercise(bool stopAtFirst) {}
  // The exercise objects of a module a presentation carries, in order: the
  // ones that ran when the module ran.
  virtual std::vector<std::shared_ptr<IExercise>> GetModuleExercises(const LearningModuleRecord& module) const {
    return {};
  }
  // The presentation's modules are done with (its state is cleared): the
  // next ones get exercises of their own.
  virtual void ForgetPresentationModules() {}

  // --- Cloud storage: queues `absoluteFile` under `fileName` in the user's
  // folders (and the joined class's) when the user is signed in and the
  // headset binds to its runtime ---
  virtual void UploadFile(const std::string& absoluteFile, const std::string& fileName) {}

  // --- Heads-up display ---
  virtual void ShowText(const std::string& text, int durationMs) {}
  virtual void ShowAvatarInMirror(int durationMs) {}
  virtual bool IsMessageShowing() const { return false; }
  // The text in lines of at most `maxWidth` pixels of the HUD's first font.
  virtual std::string WordWrap(const std::string& text, int maxWidth) const { return text; }
  // `placement`: the HUD's offset from the view's centre.
  virtual void ShowPlacedText(const std::string& text, int durationMs, glm::vec2 placement) {}
  // Whether a headset back end draws the view (not the desktop window).
  virtual bool IsHeadsetActive() const { return false; }
  // 0 clear, 1 black.
  virtual void DrawFadeOverlay(float opacity) {}

  // --- The presentation being played ---
  // 0 idle, 1 playing, 2 converting.
  virtual int32_t GetPresentationState() const { return 0; }
  virtual void ClearPresentationState() {}
  virtual float GetPresentationElapsedSeconds() const { return 0.0f; }
  // The file the presentation was read from; empty without one.
  virtual std::string GetCurrentPresentationFilePath() const { return ""; }
  virtual bool WillNarrationChangeProjects() const { return false; }
  // A converted narration takes the place of the presentation's current one.
  virtual void UpdateCurrentPresentationNarration(const PresentationFile::Narration& narration) {}

  // --- Studio drone camera ---
  virtual bool IsDroneEnabled() const { return false; }
  virtual glm::vec3 GetDronePosition() const { return glm::vec3(0.0f); }
  virtual glm::vec3 GetDroneFocusPoint() const { return glm::vec3(0.0f); }
  virtual void SetDronePosition(const glm::vec3& position) {}
  virtual void SetDroneEnabled(bool enabled) {}
};
