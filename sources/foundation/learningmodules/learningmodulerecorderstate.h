#pragma once
// LearningModuleRecorderState: records a new exercise in VR and saves it
// to the exercise library (the question list). RecordExercise makes the
// recorder of a type (2 controller, 4 surface selection, 6 label
// dragging; other types do nothing), tells it the tool the chosen hand
// holds and closes an open menu; each frame the recorder starts (the
// first frame in VR, both exercise-creator menus marked dirty) and
// updates, or outside VR waits with "Please enter VR to record this
// exercise.".
//
// A finished recording proposes a title (the type's display name, after
// the project's name and "_" for exercises that need a project, made
// unique with "_1", "_2" ...) and asks "Save Question?": "Save" adds it
// under that title, "Cancel" drops it, "Save As" asks for a dictated
// title ("Cancel" there asks "Save Question?" again; an empty text saves
// nothing; the characters of RemoveFileNameCharacters are left out). A
// question the library cannot save is said on the head-up display
// (kNotSavedText), as it would be gone at the next start.
//
// States: idle, recording, ended (finished or cancelled, collected by the
// next Update; IsRunning is already false).
//
// Ownership: Core owns one; the recorder is the state's. Thread: render
// thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "toolchain/components/controllerexercisereceiver.h"

class Core;
class ExerciseRecorder;
class IExercise;
class LearningModuleServices;
class Toolchain;

class LearningModuleRecorderState : public ControllerExerciseReceiver {
 public:
  static constexpr const char* kEnterVRText = "Please enter VR to record this exercise.";
  static constexpr int kEnterVRMs = 500;
  static constexpr float kDictationSilenceTimeout = 2.0f;
  // Before it the question's title in double quotes.
  static constexpr const char* kNotSavedText =
      " could not be saved: the question list file cannot be written. It is listed until the engine closes.";
  static constexpr int kNotSavedMs = 5000;

  explicit LearningModuleRecorderState(Core* owner);
  LearningModuleRecorderState(Core* owner, std::shared_ptr<LearningModuleServices> services);
  ~LearningModuleRecorderState() override;
  LearningModuleRecorderState(const LearningModuleRecorderState&) = delete;
  LearningModuleRecorderState& operator=(const LearningModuleRecorderState&) = delete;

  // `firstHand`: the recorder works with the first hand's tool, else the
  // second's. Nothing while a recorder exists (running or not collected).
  void RecordExercise(int32_t type, bool firstHand = false);
  void Update(double dt);
  // Cancels the recording; nothing when idle.
  void Stop();
  bool IsRunning() const;
  // The recorder's answer; false when idle.
  bool OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
               NQ::VR::IController::Button button) override;
  bool OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                 NQ::VR::IController::Button button) override;

  // The exercise-creator menus to rebuild: first the first hand's.
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
  void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_menusDirty = dirty; }
  void SetToolchain(std::shared_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }

  // The title "Save Question?" proposes for `exercise`: its base made unique
  // in the exercise library.
  std::string ProposeTitle(const IExercise& exercise) const;

 private:
  static std::shared_ptr<ExerciseRecorder> MakeRecorder(int32_t type);
  // `base`, else `base` + "_" + n for the first n from 1 the library lacks.
  std::string FirstFreeTitle(const std::string& base) const;
  void AskToSave(const std::shared_ptr<IExercise>& exercise);
  void AskForTitle(const std::shared_ptr<IExercise>& exercise, const std::string& proposed);
  // Adds the exercise to the library; says so when it could not be saved.
  void Save(const std::string& title, const std::shared_ptr<IExercise>& exercise);
  // `call`, doing nothing once this state is gone.
  std::function<void()> WhileAlive(std::function<void()> call) const;

  Core* m_owner;
  std::shared_ptr<LearningModuleServices> m_services;
  std::shared_ptr<ExerciseRecorder> m_recorder;
  std::shared_ptr<Toolchain> m_toolchain;
  std::pair<bool, bool> m_menusDirty{false, false};
  std::shared_ptr<const char> m_alive = std::make_shared<const char>('\0');
};
