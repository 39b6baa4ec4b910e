/*
 * Reads a hand controller's state on request and plays haptics in slices. GetAxes and GetButtons
 * share ReadState and refresh their vector only when it succeeds, so otherwise the caller sees the
 * previous values. SetHapticPulse only stores a duration; Update, called once a frame, sends it.
 */
#include "nqframework/nqvr/vivevr/vivecontroller.h"

#include "nqframework/nqbase/nqassert.h"

namespace NQ {
namespace VR {

namespace {
// The runtime takes pulses shorter than 4 ms; longer requests are split.
constexpr int32_t kLongestPulse = 3999;
constexpr int32_t kSplitThreshold = 4000;
}  // namespace

// The six button entries are indexed by Button values in RebuildButtons, so the size must cover
// each value used there. m_axes stays empty until a first successful read.
ViveController::ViveController(std::string name, int32_t deviceNumber, OpenVR::System* system)
    : IController(std::move(name), deviceNumber),
      m_buttons(6, 0),
      m_system(system),
      m_pendingHaptics(OpenVR::kAxisCount, 0) {}

void ViveController::Update(float) {
  if (m_disabled) return;
  for (int32_t axis = 0; axis < OpenVR::kAxisCount; ++axis) {
    int32_t& pending = m_pendingHaptics[axis];
    if (pending == 0) continue;
    // A request of 10000 microseconds goes out as 3999, 3999 and 2002 over three updates. The cap
    // also keeps the value within the 16 bits of the pulse argument.
    const int32_t pulse = pending < kSplitThreshold ? pending : kLongestPulse;
    m_system->TriggerHapticPulse(static_cast<uint32_t>(m_deviceNumber), static_cast<uint32_t>(axis),
                                 static_cast<uint16_t>(pulse));
    pending = pending < kSplitThreshold ? 0 : pending - kLongestPulse;
  }
}

std::vector<glm::vec2>& ViveController::GetAxes() {
  OpenVR::ControllerState state;
  if (ReadState(state)) RebuildAxes(state);
  return m_axes;
}

std::vector<int32_t>& ViveController::GetButtons() {
  OpenVR::ControllerState state;
  if (ReadState(state)) RebuildButtons(state);
  return m_buttons;
}

void ViveController::SetHapticPulse(float milliseconds, int32_t axis) {
  VQASSERT((axis >= 0) && (axis < OpenVR::kAxisCount), "Haptic pulse on axis %d", axis);
  if (axis < 0 || axis >= OpenVR::kAxisCount) return;
  // Converts to microseconds and replaces what was still pending on the axis; durations do not add
  // up.
  m_pendingHaptics[axis] = static_cast<int32_t>(milliseconds * 1000.0f);
}

void ViveController::RebuildAxes(const OpenVR::ControllerState& state) {
  m_axes.assign(state.axes, state.axes + OpenVR::kAxisCount);
}

void ViveController::RebuildButtons(const OpenVR::ControllerState& state) {
  const auto entry = [&state](uint32_t id) { return ButtonState(Has(state.pressed, id), Has(state.touched, id)); };
  m_buttons[Menu] = entry(OpenVR::kApplicationMenuButton);
  m_buttons[AX] = entry(OpenVR::kAButton);
  m_buttons[Grip] = entry(OpenVR::kGripButton);
  m_buttons[Touchpad] = entry(OpenVR::kAxis0Button);
  m_buttons[Trigger] = entry(OpenVR::kAxis1Button);
}

int32_t ViveController::ButtonState(bool pressed, bool touched) {
  return (pressed ? kButtonPressed : 0) + (touched ? kButtonTouched : 0);
}

bool ViveController::ReadState(OpenVR::ControllerState& state) {
  // After Disable the borrowed system may be gone, so this test must come before m_system is used.
  if (m_disabled) return false;
  return m_system->GetControllerState(static_cast<uint32_t>(m_deviceNumber), state);
}

}  // namespace VR
}  // namespace NQ
