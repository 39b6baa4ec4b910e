#include "virtualdisplay/virtualdisplay.h"

#include <epoxy/gl.h>

#include <glm/geometric.hpp>

#include "menustates/menustate.h"
#include "nqframework/nqgui/guielement.h"

VirtualDisplay::VirtualDisplay() { m_visible[kMenuView] = true; }

void VirtualDisplay::SetViewVisible(int view, bool visible) {
  if (view >= 0 && view < kViewCount) m_visible[static_cast<size_t>(view)] = visible;
}

bool VirtualDisplay::IsViewVisible(int view) const {
  return view >= 0 && view < kViewCount && m_visible[static_cast<size_t>(view)];
}

void VirtualDisplay::ResetPosition() {
  if (!m_heldInPlace) m_resetPending = true;
}

void VirtualDisplay::SetHeldInPlace(bool held) {
  m_heldInPlace = held;
  if (held) m_resetPending = false;
}

void VirtualDisplay::Update(const glm::mat4& headPose) {
  if (!m_resetPending) return;
  m_resetPending = false;
  const glm::vec3 up(0.0f, 0.0f, 1.0f);
  const glm::vec3 eye(headPose[3]);
  glm::vec3 gaze = -glm::vec3(headPose[2]);
  gaze -= up * glm::dot(gaze, up);
  // Looking straight up or down: the panel goes ahead along the world's +y.
  gaze = glm::length(gaze) > 1e-4f ? glm::normalize(gaze) : glm::vec3(0.0f, 1.0f, 0.0f);
  const glm::vec3 right = glm::cross(gaze, up);
  m_transform = glm::mat4(glm::vec4(right * kHalfHeightMetres, 0.0f), glm::vec4(up * kHalfHeightMetres, 0.0f),
                          glm::vec4(-gaze * kHalfHeightMetres, 0.0f), glm::vec4(eye + gaze * kDistanceMetres, 1.0f));
}

GUIViewport VirtualDisplay::GetViewport() const {
  GUIViewport viewport;
  viewport.aspect = kAspect;
  viewport.heightPx = kPixelHeight;
  viewport.widthPx = static_cast<int32_t>(kPixelHeight * kAspect);
  return viewport;
}

void VirtualDisplay::Draw(MenuState* front, const glm::mat4& viewProjection, float dt) {
  GUIElement* root = front != nullptr ? front->GetGUIRoot() : nullptr;
  if (root == nullptr || !IsViewVisible(kMenuView)) return;
  root->Layout(GetViewport(), dt, true);
  // The panel is seen from either side and lies over the scene.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  root->Draw(viewProjection * m_transform, true);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}
