#pragma once
// SwipeHandler: what a SwipeControlComponent's two handlers share. A
// handler reads the thumbstick or the touchpad of its tool's controller
// (axis 0) and turns gestures into snap turns, teleports (through the
// tool's TeleportComponent) and free flight. It is a component of the
// swipe component's tool without being listed among the tool's
// components: the swipe component owns it and forwards events to it.
//
// The hand's settings: "primary..." for the right hand, "secondary..."
// for the left ("SwipeToRotate", "Teleport", "FreeFly").
//
// Thread: render thread only.
#include <cmath>
#include <string>

#include <glm/vec2.hpp>

#include "toolchain/toolcomponent.h"

class TeleportComponent;

class SwipeHandler : public ToolComponent {
 public:
  enum SwipeDirection : int { kNone = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };
  // A snap turn, radians.
  static constexpr float kSnapAngle = static_cast<float>(M_PI) / 4.0f;
  // Within this angle of world +z the controller points up (flight).
  static constexpr float kPointingUpDegrees = 20.0f;
  static constexpr float kMaxFlySpeed = 2.0f;

  explicit SwipeHandler(Tool* tool) : ToolComponent(tool) {}

  // The tool (or the menu action) used this motion itself: no gesture of
  // it may turn, teleport or fly.
  virtual void Suppress() = 0;
  virtual SwipeDirection GetSwipeDirection() const = 0;
  virtual bool IsThumbstick() const = 0;

  float GetFlySpeed() const { return m_flySpeed; }

 protected:
  // A smooth 45 degree turn about the head (to the right: clockwise from
  // above), unless the hand's SwipeToRotate is off, demo mode is on or the
  // room mirrors.
  void SnapRotate(bool toRight) const;
  // One frame of flight along the controller, speeding up by one unit per
  // second up to 2.
  void FlyMove(float seconds);
  // The flight pointer: a dashed green line half a metre ahead.
  void FlyDraw(float seconds) const;
  bool HandSetting(const char* name) const;
  bool IsHeadsetInUse() const;
  bool IsPointingUp() const;
  bool IsPressed(NQ::VR::IController::Button button) const;
  // Axis 0 of the tool's controller; (0, 0) without one.
  glm::vec2 StickPosition() const;
  TeleportComponent* GetTeleport() const;
  void CancelTeleport() const;
  bool IsTeleportAiming() const;

  float m_flySpeed = 0.0f;
};
