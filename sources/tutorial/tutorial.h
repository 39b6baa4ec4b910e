#pragma once
// Tutorial: the guided first steps of a VR user; one process-wide
// instance. The steps come from the resource "Tutorial.xml". While a run is
// active the current step's text floats one unit in front of the viewer;
// a step ends when its time runs out or when a tool reports its end event
// ("TeleportPress", "TeleportUnpress", "MenuMoveStep"). Tool components
// ask whether a run is active and for the current step's named flags
// ("TriggerButton", "MenuButton", "GripButton", "NoObjectMover"), and change
// what they draw or do while they are set.
//
// Lifecycle: inactive at start; Start runs from the first step; the run ends
// after the last step. Init (after the Core exists) loads the steps; they
// stay for the life of the process unless a later load replaces them.
//
// Thread: render thread only (Update draws; the tools report events from
// their own event handling on the same thread). No lock.
#include <cstdint>
#include <string>
#include <vector>

#include "tutorial/tutorialstep.h"

class Core;

class Tutorial {
 public:
  static constexpr const char* kFileName = "Tutorial.xml";

  static Tutorial& GetInstance();

  Tutorial(const Tutorial&) = delete;
  Tutorial& operator=(const Tutorial&) = delete;

  // Keeps `core` (not owned; null draws nothing) and loads the steps.
  void Init(Core* core);
  // Forgets the Core, which is going; the steps and the run stay.
  void Detach() { m_core = nullptr; }
  // Reads "Tutorial.xml" from the resources. A missing file logs "Missing
  // file: Tutorial.xml" and keeps the steps. A file that does not parse,
  // has no "tutorial" element or no step, or a step whose duration is not
  // milliseconds of 0 or more, that has neither a duration nor an end
  // event, or whose end event is none of the three above, is refused whole:
  // one error line names the file and the cause, and no steps are left.
  // The current step becomes the first; whether a run is active stays as
  // it was.
  void LoadTutorialFile();

  // Starts a run at the first step with its time at 0; without steps no
  // run starts and an error says so.
  void Start();
  bool IsActive() const { return m_active; }
  // The flag the current step stores under `name`; false when no run is
  // active, the run is past its last step, or the step does not set it.
  bool GetCurrentStepValue(const std::string& name) const;
  // Ends the current step when `event` is its end event; nothing while no
  // run is active.
  void NotifyEvent(const std::string& event);
  // Per frame while a run is active: adds the frame time (saturating),
  // draws the current step's text and ends a step whose time has run out
  // (the run ends at the next frame after the last one).
  void Update(float seconds);

  const std::vector<TutorialStep>& GetSteps() const { return m_steps; }
  int32_t GetCurrentStep() const { return m_currentStep; }

 private:
  Tutorial() = default;

  bool HasCurrentStep() const;
  void NextStep();
  void EndRun();
  void DrawStepText(const std::string& text) const;

  std::vector<TutorialStep> m_steps;
  int32_t m_currentStep = 0;
  bool m_active = false;
  Core* m_core = nullptr;
  // Milliseconds spent in the current step of the run.
  int32_t m_stepTime = 0;
};
