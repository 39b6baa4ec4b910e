#include "capture/podiumbutton.h"

#include <cmath>

#include <glm/trigonometric.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"

namespace {

// An arc button's label floats above it; the controller's sits along the
// hand's forward axis.
constexpr float kArcLabelHeight = 0.05f;
constexpr float kHandLabelAhead = 0.025f;
const glm::ivec4 kLabelWhite(255, 255, 255, 255);

glm::vec3 ButtonAxis(const glm::mat4& m, int index) { return glm::vec3(m[index]); }

// The point takes a pure rotation.
glm::mat4 RotationOf(const glm::mat4& m) {
  glm::mat4 rotation = m;
  rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  return rotation;
}

}  // namespace

PodiumButton::PodiumButton(Core* core, PodiumButtonInstances* instances)
    : m_core(core), m_instances(instances), m_interactive(std::make_shared<InteractiveButton>()) {
  m_interactive->SetRadius(kPickRadius);
  m_interactive->m_enabled = false;
}

void PodiumButton::SetLabel(const std::string& text, const std::string& font) {
  if (text == m_labelText && font == m_labelFont && m_labelTexture != nullptr) return;
  m_labelText = text;
  m_labelFont = font;
  m_labelTexture = RenderLabel(m_core, text, font, m_labelSize);
}

NQ::TexturePtr PodiumButton::RenderLabel(Core* core, const std::string& text, const std::string& font,
                                         glm::ivec2& size) {
  TextEngine& engine = TextEngine::GetInstance();
  LabelTextureFactory* labels = core->GetLabelTextureFactory();
  if (labels == nullptr || !engine.IsInitialised()) return nullptr;
  const glm::ivec2 dpi = engine.GetDPI();
  engine.SetDPI(72, 72);
  const int fontIndex = engine.GetFontIndex(font);
  size = engine.MeasureString(text, kLabelWhite, fontIndex);
  NQ::TexturePtr texture =
      labels->GetLabelTexture(text, glm::vec4(kLabelWhite), glm::vec4(0.0f), fontIndex, size, true);
  engine.SetDPI(dpi.x, dpi.y);
  return texture;
}

glm::vec3 PodiumButton::ArcOffset(const glm::mat4& frame, float angle, float radius) {
  const float a = glm::radians(angle);
  return radius * (std::cos(a) * ButtonAxis(frame, 0) + std::sin(a) * ButtonAxis(frame, 1));
}

void PodiumButton::SetOnPress(std::function<void()> action) {
  m_hasOnPress = static_cast<bool>(action);
  m_interactive->SetOnGrab(std::move(action));
}

void PodiumButton::SetVisible(bool visible) {
  m_visible = visible;
  m_interactive->m_enabled = visible;
}

glm::vec3 PodiumButton::GetDrawPosition(const glm::vec3& podium) const {
  if (m_absolute) return m_placement;
  return podium + ButtonAxis(m_frame, 3) - kArcBack * ButtonAxis(m_frame, 1) + ArcOffset(m_frame, m_placement.x, m_placement.y);
}

void PodiumButton::Draw(const glm::vec3& podium) {
  if (!m_visible) return;
  const glm::vec3 p = GetDrawPosition(podium);
  m_interactive->SetTransform(m_absolute ? RotationOf(m_frame) : glm::mat4(1.0f), p);
  if (m_useModel) {
    glm::mat4 instance = m_frame;
    instance[3] = glm::vec4(p, 1.0f);
    m_instances->matrices.push_back(instance);
    m_instances->sphereColours.push_back(m_color);
  } else {
    GeometryRenderer& renderer = *m_core->GetGeometryRenderer();
    renderer.AddVertex(p, m_sphereSize, glm::ivec4(m_color * 255.0f));
    renderer.EndSpheres();
  }
  if (!m_showLabel) return;
  const glm::vec3 labelAt = m_absolute ? m_placement + ButtonAxis(m_frame, 3) + kHandLabelAhead * ButtonAxis(m_frame, 1)
                                       : p + kArcLabelHeight * ButtonAxis(m_frame, 2);
  QueueLabel(labelAt);
}

void PodiumButton::QueueLabel(const glm::vec3& at) const {
  GeometryRenderer& renderer = *m_core->GetGeometryRenderer();
  renderer.AddVertex(at, kLabelVertexSize, kLabelWhite);
  renderer.SetBillboardTexture(m_labelTexture, m_labelSize, m_labelSize / 2);
  renderer.EndBillboards();
}
