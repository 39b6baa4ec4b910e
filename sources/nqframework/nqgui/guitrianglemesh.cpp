#include "nqframework/nqgui/guitrianglemesh.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"

namespace {

// The emotion whose figure, with a lent renderer beside it, is drawn plain.
constexpr int kPlainEmotion = 4;

}  // namespace

std::unique_ptr<GUIElement> TriangleMesh::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new TriangleMesh(*this));
}

void TriangleMesh::AddRenderer(AvatarViewRenderer* renderer, int number) {
  std::shared_ptr<AvatarViewRenderer> entry =
      number == 0 ? std::shared_ptr<AvatarViewRenderer>(renderer)
                  : std::shared_ptr<AvatarViewRenderer>(renderer, [](AvatarViewRenderer*) {});
  if (renderer == nullptr || m_renderers.count(number) != 0) return;
  renderer->number = number;
  if (number == 0) renderer->Geometry().LoadShaders();
  m_renderers[number] = std::move(entry);
}

AvatarViewRenderer* TriangleMesh::FindRenderer(int number) const {
  const auto found = m_renderers.find(number);
  return found != m_renderers.end() ? found->second.get() : nullptr;
}

float TriangleMesh::VoiceLevel() const {
  return m_voiceLevel != nullptr ? static_cast<float>(*m_voiceLevel) / kFullVoiceLevel : 0.0f;
}

bool TriangleMesh::Visible() const {
  const glm::vec2 clipCentre = m_clipRect.Centre();
  const glm::vec2 clipHalf = m_clipRect.HalfSize();
  return std::fabs(clipCentre.x - m_center.x) <= clipHalf.x + m_halfSize.x &&
         std::fabs(clipCentre.y - m_center.y) <= clipHalf.y + m_halfSize.y;
}

void TriangleMesh::DrawOwnFigure(AvatarViewRenderer& renderer) const {
  const int emotion = ConfigManager::GetIntVariable("avatarEmotion");
  if (m_renderers.size() == 1) {
    renderer.Geometry().DrawAvatar(m_avatarColour, renderer.transform, VoiceLevel(), true, emotion);
  } else if (emotion == kPlainEmotion) {
    renderer.DrawAvatarPlain(m_avatarColour, renderer.transform);
  }
}

void TriangleMesh::Draw(const glm::mat4& viewProjection, bool) {
  if (!m_visible || !Visible()) return;
  UpdateTransform();
  const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(m_transform[2].x, m_transform[2].y, 0.0f));
  for (const auto& [number, renderer] : m_renderers) {
    if (number == 0) DrawOwnFigure(*renderer);
    if (number == 1) renderer->level = VoiceLevel();
    renderer->Prepare(m_time - m_lastTime);
    renderer->Draw(viewProjection * model, model);
    renderer->Finish();
    // The view owns its figure's queue: it is drawn anew each frame.
    if (number == 0) renderer->Geometry().Clear(false);
  }
  m_lastTime = m_time;
}
