#pragma once
// Tutorial: the guided first steps of a VR user; one process-wide
// instance. Tool components ask whether a run is active and for the
// current step's named flags ("TriggerButton", "MenuButton", "GripButton",
// "NoObjectMover", ...), and change what they draw or do while they are set.
//
// The guided run itself (its steps read from the resources, the step text
// in front of the viewer, the events that end a step) is not part of this
// engine yet: until it is, no run is active and every flag reads false, so
// the components behave as outside a tutorial.
//
// Thread: render thread only.
#include <string>

class Tutorial {
 public:
  static Tutorial& GetInstance();

  Tutorial(const Tutorial&) = delete;
  Tutorial& operator=(const Tutorial&) = delete;

  bool IsActive() const;
  // The flag the current step stores under `name`; false when no run is
  // active or the step does not set it.
  bool GetCurrentStepValue(const std::string& name) const;

 private:
  Tutorial() = default;
};
