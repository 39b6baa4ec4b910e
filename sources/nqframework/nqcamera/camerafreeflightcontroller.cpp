#include "nqframework/nqcamera/camerafreeflightcontroller.h"

#include <cmath>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"

namespace NQ {

namespace {

// Stick deflections up to this size count as rest.
constexpr float kDeadZone = 0.1f;

float Deflection(float axis) { return std::fabs(axis) <= kDeadZone ? 0.0f : axis; }

// Heading of a direction about +Z; a vertical direction has none.
std::optional<float> Heading(const glm::vec3& direction) {
  if (direction.x == 0.0f && direction.y == 0.0f) return std::nullopt;
  return std::atan2(direction.y, direction.x);
}

// `v` turned by `angle` about `axis` (right-hand rule); unchanged when the
// axis has no length.
glm::vec3 Turn(const glm::vec3& v, float angle, const glm::vec3& axis) {
  const float length = glm::length(axis);
  if (length == 0.0f) return v;
  return glm::angleAxis(angle, axis / length) * v;
}

// Unit vector to the camera's left; zero when the view is parallel to up,
// where there is no side to slide to.
glm::vec3 LeftOf(const glm::vec3& direction, const glm::vec3& up) {
  const glm::vec3 side = glm::cross(up, direction);
  const float length = glm::length(side);
  return length == 0.0f ? glm::vec3(0.0f) : side / length;
}

float Held(bool flag) { return flag ? 1.0f : 0.0f; }

}  // namespace

CameraFreeFlightController::CameraFreeFlightController(VRWorldTransform* world) : m_world(world) {}

void CameraFreeFlightController::Rotate(const std::pair<float, float>& yawPitch) {
  if (m_camera == nullptr) return;
  const glm::vec3 up = m_camera->GetUp();
  const glm::vec3 d0 = m_camera->GetDirection();
  const glm::vec3 d1 = Turn(d0, -yawPitch.first, up);
  const glm::vec3 d2 = Turn(d1, yawPitch.second, glm::cross(up, d1));
  // A pitch over the vertical flips the side vector: keep the yaw only.
  const bool pitchAllowed = glm::dot(glm::cross(up, d1), glm::cross(up, d2)) > 0.0f;
  const glm::vec3 result = pitchAllowed ? d2 : d1;
  m_camera->SetDirection(result);
  const std::optional<float> h0 = Heading(d0);
  const std::optional<float> h1 = Heading(result);
  if (h0 && h1) m_world->SetRotation(m_world->GetRotation() + (*h1 - *h0));
}

void CameraFreeFlightController::Update(float dt, bool resetMouseLook) {
  if (resetMouseLook) m_mouseLook = false;
  if (m_camera == nullptr) return;
  if (!m_disabled) {
    const glm::vec3 direction = m_camera->GetDirection();
    const glm::vec3 up = m_camera->GetUp();
    const float step = dt * m_moveSpeed;
    const float forward = Held(m_moveForward) - Held(m_moveBackward) + m_axisForward;
    const float left = Held(m_moveLeft) - Held(m_moveRight) + m_axisSide;
    const float rise = Held(m_moveUp) - Held(m_moveDown);
    // Up is used as stored: a longer up vector climbs faster.
    m_world->SetPosition(m_world->GetPosition() +
                         step * (forward * direction + left * LeftOf(direction, up) + rise * up));
    const float yaw = m_turnSpeed * m_axisYaw * dt;
    const float pitch = m_turnSpeed * m_axisPitch * dt;
    // Rotate carries the heading change to the world angle; nothing else in
    // this update turns the camera, so each change reaches the angle once.
    if (yaw != 0.0f || pitch != 0.0f) Rotate({yaw, pitch});
  }
  m_camera->SetPosition(m_world->GetWorldEyePosition());
}

void CameraFreeFlightController::UpdateCamera() {
  if (m_camera == nullptr) return;
  const glm::mat4 pose = m_world->GetRotatedHeadPose();
  m_camera->SetPosition(m_world->GetWorldEyePosition());
  m_camera->SetUp(glm::vec3(pose[1]));
  m_camera->SetDirection(-glm::vec3(pose[2]));
  m_camera->UpdateViewMatrix();
}

bool CameraFreeFlightController::IsMoving() const {
  return m_moveForward || m_moveBackward || m_moveLeft || m_moveRight || m_moveUp ||
         m_moveDown || m_axisSide != 0.0f || m_axisForward != 0.0f;
}

void CameraFreeFlightController::SetBlocked(bool blocked) {
  m_blocked = blocked;
  if (blocked) ClearMovement();
}

void CameraFreeFlightController::ClearMovement() {
  m_moveForward = m_moveBackward = m_moveLeft = m_moveRight = m_moveUp = m_moveDown = false;
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnMouseButtonEvent& event) {
  if (m_blocked) {
    m_mouseLook = false;
    return;
  }
  const bool press = event.action == BasicEvents::kActionPress;
  const bool release = event.action == BasicEvents::kActionRelease;
  if (event.button == BasicEvents::kMouseRight) {
    if (press) m_mouseLook = !m_middleHeld;
    if (release) m_mouseLook = false;
  } else if (event.button == BasicEvents::kMouseMiddle) {
    if (press) {
      m_mouseLook = false;
      m_middleHeld = true;
    }
    if (release) m_middleHeld = false;
  }
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnMouseMoveEvent& event) {
  if (m_mouseLook && m_camera != nullptr && !m_blocked) {
    Rotate({(event.x - m_lastMouseX) * m_mouseSensitivity,
            (event.y - m_lastMouseY) * m_mouseSensitivity});
  }
  m_lastMouseX = event.x;
  m_lastMouseY = event.y;
}

bool* CameraFreeFlightController::MovementFlag(int key) {
  switch (key) {
    case 3:   // W
    case 34:  // Up arrow
      return &m_moveForward;
    case 5:   // S
    case 35:  // Down arrow
      return &m_moveBackward;
    case 4:   // A
    case 32:  // Left arrow
      return &m_moveLeft;
    case 6:   // D
    case 33:  // Right arrow
      return &m_moveRight;
    case 7:   // Q
    case 69:  // the host's up key
      return &m_moveUp;
    case 8:   // E
    case 70:  // the host's down key
      return &m_moveDown;
    default:
      return nullptr;
  }
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnKeyEvent& event) {
  const bool press = event.action == BasicEvents::kActionPress;
  if (m_blocked || (!press && event.action != BasicEvents::kActionRelease)) return;
  if (bool* flag = MovementFlag(event.key)) *flag = press;
}

void CameraFreeFlightController::OnEvent(const BasicEvents::OnJoystickMoveEvent& event) {
  m_axisSide = -Deflection(event.axes[0]);
  m_axisForward = Deflection(event.axes[1]);
  m_axisYaw = Deflection(event.axes[2]);
  m_axisPitch = -Deflection(event.axes[3]);
}

}  // namespace NQ
