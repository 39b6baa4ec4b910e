/*
 * Keeps a camera's eye, axes and frustum and turns them into matrices on request. The setters
 * store values and keep the backward axis and target up to date; the update methods then derive
 * the view, its inverse and the projection from them. The projection update ends by rebuilding the
 * view too, so it also replaces a view matrix that was set directly.
 */
#include "nqframework/nqcamera/nqcamera.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace NQ {

namespace {
// Half a degree in radians: tan of half the field of view.
constexpr float kHalfDegreeInRadians = 0.008726646f;

// Looking along the up axis leaves no side to take from it: the axis
// least along the view stands in, so the view stays a rotation.
glm::vec3 CameraSideOf(const glm::vec3& up, const glm::vec3& back) {
  // A zero up vector takes the fallback as well. For a view straight down with +Z up, back is (0,
  // 0, 1), the Y axis stands in and the side becomes (1, 0, 0).
  const glm::vec3 side = glm::cross(up, back);
  if (glm::length(side) > 1e-6f) return glm::normalize(side);
  const glm::vec3 other = std::abs(back.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
  return glm::normalize(glm::cross(other, back));
}
}  // namespace

void Camera::SetPerspective(float fovDegrees, float aspect) {
  // A field of 90 degrees gives t = 1; with aspect 1.5 the side tangents become 1.5.
  const float t = std::tan(fovDegrees * kHalfDegreeInRadians);
  m_tanUp = m_tanDown = t;
  m_tanLeft = m_tanRight = t * aspect;
  m_aspect = aspect;
}

void Camera::SetFrustumTangents(float left, float right, float up, float down) {
  m_tanLeft = left;
  m_tanRight = right;
  m_tanUp = up;
  m_tanDown = down;
  m_aspect = (left + right) / (up + down);
}

void Camera::SetClipPlanes(float nearDistance, float farDistance) {
  m_near = nearDistance;
  m_far = farDistance;
}

void Camera::SetPosition(const glm::vec3& position) {
  m_position = position;
  if (m_aimAtTarget) m_back = -glm::normalize(m_target - m_position);
}

void Camera::SetDirection(const glm::vec3& direction) {
  m_back = -glm::normalize(direction);
  m_target = m_position + direction;
}

void Camera::LookAt(const glm::vec3& point) {
  m_target = point;
  m_back = -glm::normalize(point - m_position);
}

void Camera::SetViewMatrix(const glm::mat4& view) {
  m_view = view;
  m_inverseView = glm::inverse(view);
}

void Camera::UpdateViewMatrix() {
  const glm::vec3 side = CameraSideOf(m_up, m_back);
  // Back and side are perpendicular unit vectors, so this up is unit length too, even if m_up is
  // tilted or scaled.
  const glm::vec3 up = glm::cross(m_back, side);
  // Rows side, up and back: GLM indexes [column][row].
  m_rotation = glm::mat4(1.0f);
  for (int column = 0; column < 3; ++column) {
    m_rotation[column][0] = side[column];
    m_rotation[column][1] = up[column];
    m_rotation[column][2] = m_back[column];
  }
  m_translation = glm::translate(glm::mat4(1.0f), -m_position);
  m_view = m_rotation * m_translation;
  // The inverse of a pure rotation is its transpose, which spares a general matrix inversion.
  m_inverseView = glm::translate(glm::mat4(1.0f), m_position) * glm::transpose(m_rotation);
}

void Camera::UpdateProjectionMatrix() {
  const float l = m_tanLeft, r = m_tanRight, u = m_tanUp, d = m_tanDown;
  const float n = m_near, f = m_far;
  m_projection = glm::mat4(0.0f);
  m_projection[0][0] = 2.0f / (l + r);
  m_projection[2][0] = (r - l) / (l + r);
  m_projection[1][1] = 2.0f / (u + d);
  m_projection[2][1] = (u - d) / (u + d);
  // These two depth terms map near to -1 and far to 1 after the divide by w, which is -z: with n =
  // 1 and f = 3 they are -2 and -3, so z = -3 gives 3 / 3.
  m_projection[2][2] = (n + f) / (n - f);
  m_projection[3][2] = -2.0f * f * n / (f - n);
  m_projection[2][3] = -1.0f;
  UpdateViewMatrix();
}

}  // namespace NQ
