#include "nqframework/nqvr/vivevr/windowsmrcontroller.h"

namespace NQ {
namespace VR {

void WindowsMRController::RebuildAxes(const OpenVR::ControllerState& state) {
  m_axes = {state.axes[2], state.axes[1], state.axes[3]};
}

void WindowsMRController::RebuildButtons(const OpenVR::ControllerState& state) {
  const auto entry = [&state](uint32_t id) { return ButtonState(Has(state.pressed, id), Has(state.touched, id)); };
  // The touchpad counts as A/X only while the A button is not involved.
  const auto touchpadOnly = [](uint64_t mask) {
    return Has(mask, OpenVR::kAxis0Button) && !Has(mask, OpenVR::kAButton);
  };
  m_buttons[Menu] = entry(OpenVR::kAButton);
  m_buttons[AX] = ButtonState(touchpadOnly(state.pressed), touchpadOnly(state.touched));
  m_buttons[Grip] = entry(OpenVR::kGripButton);
  m_buttons[Touchpad] = entry(OpenVR::kAxis2Button);
  m_buttons[Trigger] = entry(OpenVR::kAxis1Button);
}

}  // namespace VR
}  // namespace NQ
