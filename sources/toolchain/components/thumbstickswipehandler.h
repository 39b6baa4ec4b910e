#pragma once
// ThumbstickSwipeHandler: the swipe gestures of thumbstick controllers
// (Oculus, Reverb). A sideways flick past 0.85 snaps a turn once the stick
// comes back within 0.6 of its centre; Grip held with the stick pushed
// forward aims the teleport, which the stick's return below 0.2 releases;
// the same with the controller pointing up (and the hand's FreeFly on)
// flies. After Suppress the stick must rest within 0.2 of its centre
// before it acts again.
//
// Thread: render thread only.
#include "toolchain/components/swipehandler.h"

class ThumbstickSwipeHandler : public SwipeHandler {
 public:
  static constexpr float kPushed = 0.85f;
  static constexpr float kSnapReturn = 0.6f;
  static constexpr float kRest = 0.2f;

  explicit ThumbstickSwipeHandler(Tool* tool) : SwipeHandler(tool) {}

  // Any button without Grip held while aiming or flying: cancels both,
  // consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  void Suppress() override;
  SwipeDirection GetSwipeDirection() const override;
  bool IsThumbstick() const override { return true; }

  bool IsFlying() const { return m_flying; }
  bool IsBlocked() const { return m_blocked; }

 private:
  bool FirePendingSnap(const glm::vec2& stick);
  // Grip or an aim, pushed forward and pointing up: flight.
  void UpdateFlight(const glm::vec2& stick, bool grip, bool pointingUp);
  // The teleport's press and release; true when it acted.
  bool UpdateTeleport(const glm::vec2& stick, bool grip, bool pointingUp);
  void UpdateSnap(const glm::vec2& stick);

  bool m_blocked = false;
  bool m_flying = false;
  bool m_snapLeftPending = false;
  bool m_snapRightPending = false;
};
