#pragma once
// NQ::CameraFreeFlightController: desktop flight with keyboard, mouse and
// joystick. It never moves the camera by itself: it moves and turns the VR
// world transform, so the desktop view and everything placed in tracking
// space stay together, and derives the camera from that transform.
//
// Keys (engine key codes) W/Up forward, S/Down back, A/Left left, D/Right
// right, Q up, E down; mouse look while the right button is held (and the
// middle one is not); joystick axes 0 to 3 slide, fly and turn.
//
// Core owns it; start-up attaches the main camera and subscribes it to the
// event manager for the four input events; the frame update calls Update and
// writes SetBlocked every frame; the frame drawing calls UpdateCamera.
//
// Thread: events and updates arrive on the render thread; no locks. The
// camera and the world transform are not owned and must outlive it.
#include <utility>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

namespace NQ {

class Camera;
class VRWorldTransform;

class CameraFreeFlightController : public EventListener<BasicEvents::OnMouseButtonEvent>,
                                   public EventListener<BasicEvents::OnMouseMoveEvent>,
                                   public EventListener<BasicEvents::OnKeyEvent>,
                                   public EventListener<BasicEvents::OnJoystickMoveEvent> {
 public:
  explicit CameraFreeFlightController(VRWorldTransform* world);

  void SetCamera(Camera* camera) { m_camera = camera; }
  // World units per second at full key or stick deflection.
  void SetMoveSpeed(float speed) { m_moveSpeed = speed; }

  // One frame of flight; dt in seconds.
  void Update(float dt, bool resetMouseLook);
  // Camera position, up and direction from the world transform's head pose.
  void UpdateCamera();
  // Turns the view by (yaw, pitch) radians: positive yaw to the right,
  // positive pitch down. A pitch that would carry the view over the vertical
  // is refused while the yaw still applies. The heading change also turns
  // the world transform.
  void Rotate(const std::pair<float, float>& yawPitch);
  bool IsMoving() const;

  // Input is ignored while blocked (joystick excepted); blocking also
  // releases the movement keys. The frame update writes it every frame.
  void SetBlocked(bool blocked);
  bool IsBlocked() const { return m_blocked; }
  // Keys and stick neither move nor turn while disabled.
  void SetDisabled(bool disabled) { m_disabled = disabled; }
  bool IsDisabled() const { return m_disabled; }
  bool IsMouseLook() const { return m_mouseLook; }

  void OnEvent(const BasicEvents::OnMouseButtonEvent& event) override;
  void OnEvent(const BasicEvents::OnMouseMoveEvent& event) override;
  void OnEvent(const BasicEvents::OnKeyEvent& event) override;
  void OnEvent(const BasicEvents::OnJoystickMoveEvent& event) override;

 private:
  bool* MovementFlag(int key);
  void ClearMovement();

  float m_moveSpeed = 1.0f;
  bool m_moveForward = false;
  bool m_moveBackward = false;
  bool m_moveLeft = false;
  bool m_moveRight = false;
  bool m_moveUp = false;
  bool m_moveDown = false;
  bool m_mouseLook = false;
  bool m_middleHeld = false;
  float m_axisSide = 0.0f;
  float m_axisForward = 0.0f;
  float m_axisYaw = 0.0f;
  float m_axisPitch = 0.0f;
  float m_turnSpeed = 1.0f;         // radians per second at full deflection
  float m_mouseSensitivity = 0.002f;  // radians per pixel
  float m_lastMouseX = 0.0f;
  float m_lastMouseY = 0.0f;
  Camera* m_camera = nullptr;
  bool m_disabled = false;
  VRWorldTransform* m_world;
  bool m_blocked = false;
};

}  // namespace NQ
