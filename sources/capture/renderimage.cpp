/*
 * Keeps one picture's state and works out its extent from the aspect ratio of its size; a change
 * of visibility is passed on to the grab handle when there is one.
 */
#include "capture/renderimage.h"

#include <algorithm>

#include "interactiveobject/interactivebox.h"

void RenderImage::SetTexture(const NQ::TexturePtr& texture, const glm::vec2& size) {
  m_texture = texture;
  m_size = size;
}

void RenderImage::SetVisible(bool visible) {
  m_visible = visible;
  if (m_interactive != nullptr) m_interactive->m_enabled = visible;
}

void RenderImage::SetInteractive(bool interactive) {
  if (!interactive) {
    m_interactive.reset();
    return;
  }
  m_interactive = std::make_shared<InteractiveBox>();
  m_interactive->SetSize(glm::vec3(0.0f));
  m_interactive->SetTransform(glm::mat4(1.0f), glm::vec3(0.0f));
}

float RenderImage::GetFarEdgeOffset() const {
  const float longer = std::max(m_size.x, m_size.y);
  // A picture without a size yet collapses to its near edge.
  if (longer <= 0.0f) return -0.1f;
  // For 1920 x 1080 this gives -0.1 x (1 - 0.5625) = -0.04375, so GetHeightVector spans -0.05625 x
  // scale.
  return -0.1f * (1.0f - m_size.y / longer);
}

glm::vec3 RenderImage::GetHeightVector() const {
  const glm::vec3 c2(m_transform[2]);
  return (-0.1f - GetFarEdgeOffset()) * m_scale * c2;
}
