/*
 * Hands each button event to one receiver and returns that receiver's answer. The receiver is
 * chosen when the event arrives.
 */
#include "toolchain/components/controllerexerciseforwarder.h"

#include "toolchain/tool.h"

bool ControllerExerciseForwarder::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                                NQ::VR::IController::Button button) {
  ControllerExerciseReceiver* const receiver = GetReceiver();
  // The null test comes first, so the controller handles are moved from only when a receiver takes
  // them.
  return receiver != nullptr && receiver->OnPress(std::move(controller), std::move(other), button);
}

bool ControllerExerciseForwarder::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                                  NQ::VR::IController::Button button) {
  ControllerExerciseReceiver* const receiver = GetReceiver();
  return receiver != nullptr && receiver->OnUnpress(std::move(controller), std::move(other), button);
}

ControllerExerciseReceiver* ControllerExerciseForwarder::GetReceiver() const {
  // A receiver that was set wins without asking the Core. The lookup result is not cached, so a
  // changed state is found at the next event.
  return m_receiver != nullptr ? m_receiver : m_lookup(GetTool()->GetCore());
}
