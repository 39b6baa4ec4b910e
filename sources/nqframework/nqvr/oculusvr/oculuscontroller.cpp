/*
 * Turns the runtime's raw input, pose and pulse requests into what the controller interface
 * offers. OculusVR sets the pose and input state first, then reads GetButtons and calls Update,
 * which drives the vibration. GetAxes and GetButtons return references to members that the next
 * call overwrites, so a caller that needs the old values must copy them.
 */
#include "nqframework/nqvr/oculusvr/oculuscontroller.h"

#include "nqframework/nqvr/trackingtoengine.h"

namespace NQ {
namespace VR {

namespace {
constexpr int32_t kHapticAxes = 5;
constexpr float kGripPressed = 0.3f;
constexpr float kTriggerPressed = 0.1f;
constexpr float kFullVibration = 255.0f;
constexpr float kMicrosecondsPerSecond = 1000000.0f;

int32_t ButtonState(bool pressed, bool touched) {
  return (pressed ? kButtonPressed : 0) + (touched ? kButtonTouched : 0);
}
}  // namespace

OculusController::OculusController(std::string name, Oculus::Session* session)
    : IController(std::move(name), 1), m_buttons(6, 0), m_hapticTime(kHapticAxes, 0), m_session(session) {
  m_axes.reserve(kHapticAxes);
}

// Pulse times are kept in microseconds. A 20 ms pulse is stored as 20000; frames of 11.1 ms leave
// about 8900, then about -2200, so it vibrates for two updates and the third one stops it.
void OculusController::Update(float seconds) {
  const Oculus::ControllerType type = IsRightHand() ? Oculus::kRightTouch : Oculus::kLeftTouch;
  if (m_hapticTime[0] <= 0) {
    m_session->SetControllerVibration(type, 0.0f, 0.0f);
    return;
  }
  m_session->SetControllerVibration(type, 0.0f, kFullVibration);
  m_hapticTime[0] -= static_cast<int32_t>(seconds * kMicrosecondsPerSecond);
}

std::vector<glm::vec2>& OculusController::GetAxes() {
  const int hand = IsRightHand() ? Oculus::kRightHand : Oculus::kLeftHand;
  // Index 0 is the thumbstick, 1 the index trigger and 2 the hand trigger; the triggers use only
  // x.
  m_axes = {m_inputState.thumbstick[hand], glm::vec2(m_inputState.indexTrigger[hand], 0.0f),
            glm::vec2(m_inputState.handTrigger[hand], 0.0f)};
  return m_axes;
}

std::vector<int32_t>& OculusController::GetButtons() {
  const bool right = IsRightHand();
  const int hand = right ? Oculus::kRightHand : Oculus::kLeftHand;
  const uint32_t pressed = m_inputState.buttons;
  const uint32_t touched = m_inputState.touches;
  const uint32_t menu = right ? Oculus::kButtonB : Oculus::kButtonY;
  const uint32_t ax = right ? Oculus::kButtonA : Oculus::kButtonX;
  const uint32_t thumb = right ? Oculus::kRightThumb : Oculus::kLeftThumb;
  const uint32_t trigger = right ? Oculus::kRightIndexTrigger : Oculus::kLeftIndexTrigger;
  m_buttons[Menu] = ButtonState(pressed & menu, touched & menu);
  m_buttons[AX] = ButtonState(pressed & ax, false);
  // The analogue grip counts as pressed strictly above 0.3, so a value of exactly 0.3 is still
  // released.
  m_buttons[Grip] = ButtonState(m_inputState.handTrigger[hand] > kGripPressed, false);
  m_buttons[Touchpad] = ButtonState(pressed & thumb, touched & thumb);
  m_buttons[Trigger] = ButtonState(m_inputState.indexTrigger[hand] > kTriggerPressed, touched & trigger);
  m_buttons[Enter] = ButtonState(pressed & Oculus::kButtonEnter, false);
  return m_buttons;
}

void OculusController::SetHapticPulse(float milliseconds, int32_t axis) {
  if (axis < 0 || axis >= kHapticAxes) return;
  m_hapticTime[axis] = static_cast<int32_t>(milliseconds * 1000.0f);
}

void OculusController::SetPose(const Oculus::Pose& pose) {
  // The position is a point, hence w = 1, which lets any translation in the conversion apply.
  SetPosition(glm::vec3(TrackingToEngine() * glm::vec4(pose.position, 1.0f)));
  SetRotation(TrackingToEngine() * glm::mat4_cast(pose.orientation));
}

}  // namespace VR
}  // namespace NQ
