#pragma once
// ControllerExerciseForwarder: the shared part of the two controller
// exercise components: button presses and releases go unchanged to a
// learning-module state (ControllerExerciseReceiver), whose answer says
// whether the press was consumed; touches are not handled. Without a
// receiver nothing is consumed, so the tool's other components get the
// event. Hidden, available, no set-up and no update of its own.
//
// Which state receives: the one the derived class finds through the tool's
// Core on every event, unless SetReceiver gave another (the learning-module
// side and tests script the exercise that way).
//
// Ownership: receivers are borrowed. Thread: render thread only.
#include "toolchain/components/controllerexercisereceiver.h"
#include "toolchain/toolcomponent.h"

class ControllerExerciseForwarder : public ToolComponent {
 public:
  using Lookup = ControllerExerciseReceiver* (*)(const Core* core);

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;

  // Null goes back to the Core's state.
  void SetReceiver(ControllerExerciseReceiver* receiver) { m_receiver = receiver; }
  // The state the next event goes to; null when none.
  ControllerExerciseReceiver* GetReceiver() const;

 protected:
  ControllerExerciseForwarder(Tool* tool, Lookup lookup) : ToolComponent(tool), m_lookup(lookup) {}

 private:
  const Lookup m_lookup;
  ControllerExerciseReceiver* m_receiver = nullptr;
};
