#include "nqframework/nqgui/gui3dview.h"

#include <epoxy/gl.h>

#include <cmath>

#include <glm/matrix.hpp>

namespace {

constexpr float kReplaceAfterSeconds = 0.5f;
constexpr float kPreviewFieldOfView = 60.0f;

}  // namespace

GUI3DView::~GUI3DView() = default;

void GUI3DView::SetCamera(const NQ::Camera* scene) {
  if (scene != m_scene) m_placed = false;
  m_scene = scene;
}

void GUI3DView::PlacePreviewCamera() {
  if (m_scene == nullptr) return;
  // The scene camera's own transform: a headset's view comes as a matrix,
  // so its position and direction fields need not be current.
  const glm::mat4& eye = m_scene->GetInverseViewMatrix();
  m_target = glm::vec3(eye[3]);
  m_preview = *m_scene;
  m_preview.SetPosition(m_target - glm::vec3(eye[2]));
  m_preview.LookAt(m_target);
  m_preview.SetPerspective(kPreviewFieldOfView, 1.0f);
  m_preview.UpdateProjectionMatrix();
  m_placed = true;
}

void GUI3DView::UpdatePlacement() {
  if (m_scene == nullptr) return;
  m_placement = m_scene->GetInverseViewMatrix();
  m_placement[3] = glm::vec4(m_target, 1.0f);
}

void GUI3DView::Begin(float seconds) {
  if (!m_placed || std::fabs(seconds) >= kReplaceAfterSeconds) PlacePreviewCamera();
  UpdatePlacement();
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glCullFace(m_number != 0 ? GL_FRONT : GL_BACK);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

void GUI3DView::End() {
  glCullFace(GL_BACK);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

void GUI3DView::FramePreview(const glm::mat4& panel) {
  m_preview.SetPerspective(kPreviewFieldOfView, 1.0f);
  m_preview.UpdateProjectionMatrix();
  m_preview.SetProjectionMatrix(panel * m_preview.GetProjectionMatrix());
}

glm::mat4 GUI3DView::MirrorModel() const {
  glm::mat4 flip(1.0f);
  flip[0][0] = -1.0f;
  const glm::mat4& view = m_preview.GetViewMatrix();
  return glm::inverse(view) * flip * view;
}
