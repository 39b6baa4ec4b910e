#include "nqframework/nqgui/guitrianglemesh.h"

#include <epoxy/gl.h>

#include <array>
#include <cmath>

#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqrender/scissorscope.h"

namespace {

// The emotion whose figure, with a lent renderer beside it, is drawn plain.
constexpr int kPlainEmotion = 4;

}  // namespace

std::unique_ptr<GUIElement> TriangleMesh::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new TriangleMesh(*this));
}

void TriangleMesh::AddFigure(std::unique_ptr<AvatarViewRenderer> figure) {
  if (figure == nullptr || m_figure != nullptr) return;
  figure->SetNumber(0);
  figure->Geometry().LoadShaders();
  m_figure = std::move(figure);
  m_renderers[0] = m_figure;
}

void TriangleMesh::AddRenderer(GUI3DView* view, int number) {
  if (view == nullptr || number <= 0 || m_renderers.count(number) != 0) return;
  view->SetNumber(number);
  m_renderers[number] = std::shared_ptr<GUI3DView>(view, [](GUI3DView*) {});
}

GUI3DView* TriangleMesh::FindRenderer(int number) const {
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

glm::ivec4 TriangleMesh::PixelRect(const glm::mat4& viewProjection) const {
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  const glm::vec2 origin(viewport[0], viewport[1]);
  const glm::vec2 size(viewport[2], viewport[3]);
  const auto toPixels = [&](glm::vec2 layout) {
    const glm::vec4 clip = viewProjection * glm::vec4(layout, 0.0f, 1.0f);
    return origin + (glm::vec2(clip) / clip.w + 1.0f) * 0.5f * size;
  };
  const glm::vec2 a = toPixels(m_center - m_halfSize);
  const glm::vec2 b = toPixels(m_center + m_halfSize);
  const glm::ivec2 low(glm::round(glm::min(a, b)));
  const glm::ivec2 high(glm::round(glm::max(a, b)));
  return {low, high - low};
}

void TriangleMesh::DrawOwnFigure() const {
  const int emotion = ConfigManager::GetIntVariable("avatarEmotion");
  const glm::mat4& placement = m_figure->GetPlacement();
  if (m_renderers.size() == 1) {
    m_figure->Geometry().DrawAvatar(m_avatarColour, placement, VoiceLevel(), true, emotion);
  } else if (emotion == kPlainEmotion) {
    m_figure->DrawAvatarPlain(m_avatarColour, placement);
  }
}

void TriangleMesh::Draw(const glm::mat4& viewProjection, bool) {
  if (!m_visible || !Visible()) return;
  UpdateTransform();
  const ScissorScope clip(PixelRect(viewProjection), true);
  const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(m_transform[2].x, m_transform[2].y, 0.0f));
  for (const auto& [number, view] : m_renderers) {
    if (number == 1) view->SetLevel(VoiceLevel());
    view->Begin(m_time - m_lastTime);
    // Queued after Begin, which places the figure where the preview looks.
    if (number == 0) DrawOwnFigure();
    view->DrawView(viewProjection * model);
    view->End();
    // The element owns its figure's queue: it is drawn anew each frame.
    if (number == 0) m_figure->Geometry().Clear(false);
  }
  m_lastTime = m_time;
}
