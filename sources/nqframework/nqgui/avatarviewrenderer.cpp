#include "nqframework/nqgui/avatarviewrenderer.h"

#include <epoxy/gl.h>

#include <cmath>

#include "geometryrenderer/geometryrenderer.h"

namespace {

constexpr float kRecentreAfterSeconds = 0.5f;
constexpr float kFieldOfViewDegrees = 60.0f;

}  // namespace

AvatarViewRenderer::AvatarViewRenderer(std::unique_ptr<GeometryRenderer> geometry) : m_geometry(std::move(geometry)) {}

AvatarViewRenderer::~AvatarViewRenderer() = default;

void AvatarViewRenderer::PlaceCamera() {
  if (m_cameraSource == nullptr) return;
  m_camera = *m_cameraSource;
  const glm::vec3 target = m_cameraSource->GetPosition();
  m_camera.SetPosition(target - m_cameraSource->GetDirection());
  m_camera.LookAt(target);
  m_camera.SetPerspective(kFieldOfViewDegrees, 1.0f);
  m_camera.UpdateProjectionMatrix();
}

void AvatarViewRenderer::Prepare(float seconds) {
  if (std::fabs(seconds) >= kRecentreAfterSeconds) PlaceCamera();
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glCullFace(number != 0 ? GL_FRONT : GL_BACK);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

void AvatarViewRenderer::Draw(const glm::mat4&, const glm::mat4& model) { m_geometry->Draw(m_camera, model); }

void AvatarViewRenderer::Finish() {
  glCullFace(GL_BACK);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

void AvatarViewRenderer::DrawAvatarPlain(const glm::ivec3& colour, const glm::mat4& headTransform) {
  m_geometry->DrawAvatar(colour, headTransform, 0.0f, false, 0);
}
