#pragma once
// TouchpadSwipeHandler: the swipe gestures of touchpad controllers (HTC
// and the other non-thumbstick kinds). A quick sideways swipe (touched for
// 0.05 to 0.35 s, longer than 0.4 and within 30 degrees of the x axis)
// snaps a turn at the untouch; Grip held with the touchpad pressed aims
// the teleport, released with the touchpad. While aiming with the
// controller pointing up (and the tool's hand's FreeFly on) the hand flies
// instead, for as long as the touchpad stays pressed.
//
// Thread: render thread only.
#include <glm/vec2.hpp>

#include "toolchain/components/swipehandler.h"

class TouchpadSwipeHandler : public SwipeHandler {
 public:
  static constexpr float kShortestSwipeSeconds = 0.05f;
  static constexpr float kLongestSwipeSeconds = 0.35f;
  static constexpr float kSwipeLength = 0.4f;
  // cos 30 degrees: how straight along an axis a swipe must run.
  static constexpr float kSwipeStraightness = 0.866f;
  // The radial menu views of the left and the right hand.
  static constexpr int kLeftRadialView = 10;

  explicit TouchpadSwipeHandler(Tool* tool) : SwipeHandler(tool) {}

  // Touchpad with Grip held and the hand's Teleport on: aims, consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // Ends a flight; the touchpad while aiming releases the aim (consumed).
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  void Suppress() override { m_swipeCancelled = true; }
  SwipeDirection GetSwipeDirection() const override;
  bool IsThumbstick() const override { return false; }

  bool IsFlying() const { return m_flying; }

 private:
  bool IsRadialMenuOpen() const;
  void ResetTouch();
  void UpdateFlight(float seconds, bool pressed);

  glm::vec2 m_touchStart{0.0f};
  glm::vec2 m_touchNow{0.0f};
  float m_touchTime = 0.0f;
  bool m_swipeCancelled = false;
  bool m_flying = false;
  bool m_flyHandRight = false;
};
