/*
 * Turns the position of the stick into one action per update. A pending snap turn comes first,
 * then flight, then the teleport, and a new snap turn last; a stage that acts keeps the later ones
 * from running. Starting takes a push past 0.85 and ending a return towards the centre, so a stick
 * hovering near one limit does not flicker between states.
 */
#include "toolchain/components/thumbstickswipehandler.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "toolchain/components/teleportcomponent.h"
#include "toolchain/tool.h"

bool ThumbstickSwipeHandler::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                           NQ::VR::IController::Button) {
  if (IsPressed(NQ::VR::IController::Grip) || !(IsTeleportAiming() || m_flying)) return false;
  // Flight needs Grip or an aim to start, so it does not resume by itself while the stick is still
  // forward.
  CancelTeleport();
  m_flying = false;
  return true;
}

void ThumbstickSwipeHandler::Suppress() {
  CancelTeleport();
  m_blocked = true;
  m_snapLeftPending = m_snapRightPending = false;
}

SwipeHandler::SwipeDirection ThumbstickSwipeHandler::GetSwipeDirection() const {
  const glm::vec2 stick = StickPosition();
  if (stick.x > kPushed) return kRight;
  if (stick.x < -kPushed) return kLeft;
  if (stick.y > kPushed) return kUp;
  if (stick.y < -kPushed) return kDown;
  return kNone;
}

void ThumbstickSwipeHandler::Update(float seconds) {
  if (!IsHeadsetInUse()) return;
  if (!GetTool()->GetController()) {
    CancelTeleport();
    return;
  }
  const glm::vec2 stick = StickPosition();
  if (FirePendingSnap(stick)) return;
  const bool pointingUp = IsPointingUp();
  const bool grip = IsPressed(NQ::VR::IController::Grip);
  UpdateFlight(stick, grip, pointingUp);
  if (m_flying) {
    FlyDraw(seconds);
    FlyMove(seconds);
    return;
  }
  if (UpdateTeleport(stick, grip, pointingUp)) return;
  UpdateSnap(stick);
}

bool ThumbstickSwipeHandler::FirePendingSnap(const glm::vec2& stick) {
  // While a turn is pending, UpdateSnap is not reached, so at most one of the two flags is set.
  if (!m_snapLeftPending && !m_snapRightPending) return false;
  // A flick to 0.9 arms the turn, 0.7 on the way back still waits, and 0.5 fires it.
  if (glm::length(stick) < kSnapReturn) {
    SnapRotate(m_snapRightPending);
    m_snapLeftPending = m_snapRightPending = false;
  }
  return true;
}

void ThumbstickSwipeHandler::UpdateFlight(const glm::vec2& stick, bool grip, bool pointingUp) {
  if ((grip || IsTeleportAiming()) && HandSetting("FreeFly") && stick.y > kPushed && pointingUp && !m_blocked) {
    CancelTeleport();
    m_flying = true;
  } else if (stick.y < kRest) {
    m_flying = false;
    m_flySpeed = 0.0f;
  }
}

bool ThumbstickSwipeHandler::UpdateTeleport(const glm::vec2& stick, bool grip, bool pointingUp) {
  TeleportComponent* const teleport = GetTeleport();
  // Returns true even if the teleport is switched off or blocked, so that this grip gesture cannot
  // also arm a snap turn.
  if (grip && stick.y > kPushed && !pointingUp) {
    if (teleport != nullptr && HandSetting("Teleport") && !m_blocked) teleport->Press();
    return true;
  }
  if (stick.y < kRest && HandSetting("Teleport") && IsTeleportAiming()) {
    teleport->Unpress();
    return true;
  }
  return false;
}

void ThumbstickSwipeHandler::UpdateSnap(const glm::vec2& stick) {
  if (stick.x > kPushed && !m_blocked) {
    m_snapRightPending = true;
    CancelTeleport();
  } else if (stick.x < -kPushed && !m_blocked) {
    m_snapLeftPending = true;
    CancelTeleport();
  } else if (m_blocked && std::abs(stick.x) < kRest && std::abs(stick.y) < kRest) {
    // Both axes must be at rest, so the motion that was suppressed cannot trigger anything on its
    // way back.
    m_blocked = false;
  }
}
