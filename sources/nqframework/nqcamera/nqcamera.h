#pragma once
// NQ::Camera: one view of the scene (eye, viewing direction, up vector and
// an off-centre frustum) and the view and projection matrices built from it.
//
// World space is right-handed with +Z up; matrices are GLM's column-major
// mat4 as OpenGL takes them. Nothing is rebuilt implicitly: after changing
// position, direction, up or frustum the owner calls UpdateViewMatrix or
// UpdateProjectionMatrix.
//
// Thread: a plain value used on the render thread; no locks. A view along
// the up vector takes its side from another axis (a camera looking straight
// down stays finite); a zero direction yields matrices that are not finite,
// so owners set up, position and direction before the first update.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace NQ {

class Camera {
 public:
  Camera() = default;

  // Symmetric frustum from a vertical field of view in degrees.
  void SetPerspective(float fovDegrees, float aspect);
  // Tangents of the half-angles from the viewing axis to each side of the
  // frustum (positive when the frustum contains the axis).
  void SetFrustumTangents(float left, float right, float up, float down);
  void SetClipPlanes(float nearDistance, float farDistance);
  float GetNear() const { return m_near; }
  float GetFar() const { return m_far; }

  // Stored as given, not normalised.
  void SetUp(const glm::vec3& up) { m_up = up; }
  const glm::vec3& GetUp() const { return m_up; }

  // With aim-at-target set, the eye keeps looking at the stored target.
  void SetPosition(const glm::vec3& position);
  const glm::vec3& GetPosition() const { return m_position; }
  // Any length; the target becomes position + direction as given.
  void SetDirection(const glm::vec3& direction);
  // Unit length.
  glm::vec3 GetDirection() const { return -m_back; }
  void LookAt(const glm::vec3& point);
  void SetAimAtTarget(bool aim) { m_aimAtTarget = aim; }

  // For projections computed elsewhere (a headset runtime's).
  void SetProjectionMatrix(const glm::mat4& projection) { m_projection = projection; }
  const glm::mat4& GetProjectionMatrix() const { return m_projection; }
  const glm::mat4& GetViewMatrix() const { return m_view; }
  // For views computed elsewhere (a slice's frame); the world transform
  // becomes its inverse. A later UpdateViewMatrix replaces both.
  void SetViewMatrix(const glm::mat4& view);
  const glm::mat4& GetInverseViewMatrix() const { return m_inverseView; }

  // Screen pixels per radian of vertical view angle; the volume renderer
  // chooses its level of detail from it.
  void SetPixelsPerRadian(float pixelsPerRadian) { m_pixelsPerRadian = pixelsPerRadian; }
  float GetPixelsPerRadian() const { return m_pixelsPerRadian; }
  // Set only while a panorama renders through this camera.
  void SetPanoramaCapture(bool capture) { m_panoramaCapture = capture; }
  bool IsPanoramaCapture() const { return m_panoramaCapture; }

  // Right-handed look-at from up, back and position.
  void UpdateViewMatrix();
  // Off-centre OpenGL perspective from the tangents and clip planes, then
  // UpdateViewMatrix.
  void UpdateProjectionMatrix();

  float GetAspect() const { return m_aspect; }

 private:
  float m_aspect = 0.0f;
  float m_tanLeft = 0.0f;
  float m_tanRight = 0.0f;
  float m_tanUp = 0.0f;
  float m_tanDown = 0.0f;
  float m_near = 0.0f;
  float m_far = 0.0f;
  glm::vec3 m_up{0.0f, 0.0f, 0.0f};
  // Opposite to the viewing direction: the camera's +Z axis, unit length.
  glm::vec3 m_back{0.0f, -1.0f, 0.0f};
  glm::vec3 m_position{0.0f, 0.0f, 0.0f};
  glm::vec3 m_target{0.0f, 1.0f, 0.0f};
  glm::mat4 m_projection{1.0f};
  glm::mat4 m_inverseView{1.0f};
  glm::mat4 m_view{1.0f};
  glm::mat4 m_translation{1.0f};
  glm::mat4 m_rotation{1.0f};
  bool m_aimAtTarget = false;
  float m_pixelsPerRadian = 0.0f;
  bool m_panoramaCapture = false;
};

}  // namespace NQ
