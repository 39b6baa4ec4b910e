/*
 * Turns touchpad events into snap turns, an aimed teleport and free flight. The event methods note
 * where a touch began and press or release the teleport, while Update times the touch, follows the
 * finger and decides whether an aim is dropped or becomes a flight. A swipe is judged only at the
 * untouch, from the two points and the time Update has added up, so without updates in between no
 * turn follows.
 */
#include "toolchain/components/touchpadswipehandler.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "core.h"
#include "toolchain/components/teleportcomponent.h"
#include "toolchain/tool.h"
#include "virtualdisplay/virtualdisplay.h"

bool TouchpadSwipeHandler::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                         NQ::VR::IController::Button button) {
  TeleportComponent* const teleport = GetTeleport();
  if (teleport == nullptr || !HandSetting("Teleport") || !IsPressed(NQ::VR::IController::Grip) ||
      button != NQ::VR::IController::Touchpad)
    return false;
  teleport->Press();
  return true;
}

bool TouchpadSwipeHandler::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                           NQ::VR::IController::Button button) {
  // Cleared before the tests below, so the release of any button ends the flight, even when this
  // method then returns false.
  m_flying = false;
  if (!IsTeleportAiming() || button != NQ::VR::IController::Touchpad) return false;
  GetTeleport()->Unpress();
  return true;
}

bool TouchpadSwipeHandler::OnButtonTouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                         NQ::VR::IController::Button) {
  m_touchStart = m_touchNow = StickPosition();
  m_swipeCancelled = false;
  return false;
}

bool TouchpadSwipeHandler::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                           NQ::VR::IController::Button) {
  if (!IsRadialMenuOpen() && !m_swipeCancelled && m_touchTime > kShortestSwipeSeconds &&
      m_touchTime < kLongestSwipeSeconds) {
    if (controller) m_flyHandRight = controller->GetHandFlag() == 1;
    const glm::vec2 swipe = m_touchNow - m_touchStart;
    const float length = glm::length(swipe);
    // A finger that has not moved gives 0 instead of a division by zero. A swipe of (0.5, 0.2) has
    // length 0.54 and straightness 0.93, so it turns; (0.5, 0.4) gives 0.78 and does not.
    const float straightness = length > 0.0f ? swipe.x / length : 0.0f;
    if (std::abs(straightness) > kSwipeStraightness && length > kSwipeLength) SnapRotate(straightness > 0.0f);
  }
  ResetTouch();
  return false;
}

SwipeHandler::SwipeDirection TouchpadSwipeHandler::GetSwipeDirection() const {
  const glm::vec2 swipe = m_touchNow - m_touchStart;
  const float length = glm::length(swipe);
  if (length <= kSwipeLength) return kNone;
  // The length test above also keeps these divisions from dividing by zero. A diagonal such as
  // (0.5, 0.5) gives 0.71 on both axes and so has no direction.
  if (std::abs(swipe.x) / length > kSwipeStraightness) return swipe.x > 0.0f ? kRight : kLeft;
  if (std::abs(swipe.y) / length > kSwipeStraightness) return swipe.y > 0.0f ? kUp : kDown;
  return kNone;
}

bool TouchpadSwipeHandler::IsRadialMenuOpen() const {
  const Core* const core = GetTool()->GetCore();
  const VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  // View 10 belongs to the left hand and 11 to the right.
  return display != nullptr && display->IsViewVisible(kLeftRadialView + (GetTool()->GetIsRight() ? 1 : 0));
}

void TouchpadSwipeHandler::ResetTouch() {
  m_touchTime = 0.0f;
  m_touchStart = glm::vec2(0.0f);
}

void TouchpadSwipeHandler::Update(float seconds) {
  const int32_t state = ButtonState(GetTool()->GetController(), NQ::VR::IController::Touchpad);
  const bool pressed = (state & NQ::VR::kButtonPressed) != 0;
  // This and the next line come before the headset test, so an aim or a flight whose pad is no
  // longer pressed ends even while the headset is not in use.
  if (IsTeleportAiming() && !pressed) CancelTeleport();
  if (!pressed) m_flying = false;
  if (!IsHeadsetInUse()) {
    ResetTouch();
    return;
  }
  if (state == NQ::VR::kButtonTouched) {
    m_touchTime += seconds;
    m_touchNow = StickPosition();
  } else if (state > NQ::VR::kButtonTouched) {
    // A press ends any swipe: no turn may follow this touch.
    m_touchTime = kLongestSwipeSeconds;
  }
  UpdateFlight(seconds, pressed);
}

void TouchpadSwipeHandler::UpdateFlight(float seconds, bool pressed) {
  if (pressed && IsTeleportAiming() && HandSetting("FreeFly") && IsPointingUp()) {
    // The aim is dropped as the flight begins, so that letting go of the pad ends the flight and
    // does not teleport.
    CancelTeleport();
    m_flying = true;
    m_flyHandRight = GetTool()->GetIsRight();
  }
  if (m_flying && GetTool()->GetIsRight() == m_flyHandRight) {
    FlyMove(seconds);
    FlyDraw(seconds);
  } else {
    // Zeroed on every frame without flight, so no speed carries over into the next one.
    m_flySpeed = 0.0f;
  }
}
