#pragma once
// LearningModuleState: the learning-module player. It runs a module in
// front of a student one exercise at a time: every exercise of the module
// is reset, initialised with the Core and handed the tool chain when the
// module starts; each frame the current exercise starts (once), updates
// and counts the frame time until it is completed, then the next one
// takes its turn in the same frame; past the last the module stops.
//
// Exercises that need a headset wait outside VR with "Please enter VR to
// complete this exercise. ..." on the head-up display (the student skips
// them with GoToNextExercise). Voice exercises save their answers in
// Documents as <module>_<n>_<date-time>.wav, n counting the voice
// exercises of the start from 0, the module name without the characters
// of RemoveFileNameCharacters. Consecutive multiple-choice exercises are
// numbered 1 to k of k.
//
// A module file that the narration library lacks, that does not open, is
// 12 bytes or less, or cannot be read (damaged) shows "Failed to run
// learning module" for 3000 ms, logs the file and the cause and changes
// nothing.
//
// States: idle (no running entries) and running. IsRunning turns false as
// soon as the last exercise is completed; the next Update then stops the
// module. The loaded module stays after a stop and can run again.
//
// Ownership: Core owns one. The host's callbacks are borrowed; the
// exercises are shared with the module. Thread: render thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/learningmodules/learningmodule.h"
#include "toolchain/components/controllerexercisereceiver.h"

class Core;
class CSharpCallback;
class LearningModuleServices;
class Toolchain;

class LearningModuleState : public ControllerExerciseReceiver {
 public:
  static constexpr const char* kFailedText = "Failed to run learning module";
  static constexpr int kFailedMs = 3000;
  static constexpr const char* kEnterVRText =
      "Please enter VR to complete this exercise.\nTo skip the exercise, press the  <b>></b>  button.";
  static constexpr int kEnterVRMs = 500;

  explicit LearningModuleState(Core* owner);
  LearningModuleState(Core* owner, std::shared_ptr<LearningModuleServices> services);
  ~LearningModuleState() override;
  LearningModuleState(const LearningModuleState&) = delete;
  LearningModuleState& operator=(const LearningModuleState&) = delete;

  // Loads the narration library's file of the module `name`, the name made
  // safe as LearningModule::WriteFile makes it, and starts it (see above).
  void RunLearningModule(const std::string& name);
  // Replaces the loaded module by `module` and starts it; a running module
  // is replaced without being stopped.
  void RunPresentationLearningModule(const LearningModule& module);
  // The module in a file, not started: with the library the narration
  // library's file of that name in ProgramData, else the path in the
  // working folder. A default module, logged with the file and the cause,
  // when it does not open or cannot be read.
  LearningModule LoadFromVQA(const std::string& fileName, bool useNarrationLibrary = true);

  void Update(double dt);
  // Completes the current exercise and moves on; past the last the module
  // stops. Nothing when idle or the last is completed.
  void GoToNextExercise();
  // Completes and resets the current exercise, then steps back to the
  // previous one and resets it; on the first one the module stops when
  // `stopAtFirst`. Nothing when idle or the last is completed.
  void GoToPreviousExercise(bool stopAtFirst);
  // For the viewer podium: whether the loaded module has an exercise in
  // progress (not once it ended or was stopped), and
  // moving to entry `index` (the current one completed, and stopped too
  // unless `index` is the next entry; that one reset and current). An
  // index outside the running entries does nothing.
  bool HasExercises() const;
  void GoToExercise(int32_t index);
  // The current exercise's answer; false when nothing runs.
  bool OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
               NQ::VR::IController::Button button) override;
  bool OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                 NQ::VR::IController::Button button) override;
  // Stops the current exercise, drops the running entries, clears the
  // head-up text and calls the stop callback. Nothing when idle.
  void Stop();
  bool IsRunning() const;

  // Null when nothing runs.
  std::shared_ptr<IExercise> GetCurrentExercise() const;
  LearningModule GetCurrentLearningModule() const { return m_module; }
  std::string GetCurrentLearningModuleName() const { return m_module.GetName(); }
  void SetToolchain(std::shared_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }
  void SetLearningModulePlayCallback(CSharpCallback* callback) { m_playCallback = callback; }
  void SetLearningModuleStopCallback(CSharpCallback* callback) { m_stopCallback = callback; }

 private:
  // The module file `file` when it opened with more than an empty
  // module's 12 bytes and reads whole; false (logged) otherwise.
  static bool ReadModule(const NQ::FileHandle& file, LearningModule& module);
  void StartModule();
  void PrepareExercise(LearningModule::ExerciseInfo& entry, int32_t& voiceCount, const std::string& dateTime);
  void NumberMultipleChoice();
  bool AtEnd() const { return m_current >= m_running.size(); }
  bool LastCompleted() const;
  IExercise& Current() const { return *m_running[m_current].exercise; }

  Core* m_owner;
  std::shared_ptr<LearningModuleServices> m_services;
  LearningModule m_module;
  std::vector<LearningModule::ExerciseInfo> m_running;
  size_t m_current = 0;
  std::shared_ptr<Toolchain> m_toolchain;
  CSharpCallback* m_playCallback = nullptr;
  CSharpCallback* m_stopCallback = nullptr;
};
