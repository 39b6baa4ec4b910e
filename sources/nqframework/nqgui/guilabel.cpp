#include "nqframework/nqgui/guilabel.h"

#include <algorithm>

#include "nqframework/nqtextengine/textengine.h"

std::unique_ptr<GUIElement> Label::CloneSelf() const { return std::unique_ptr<GUIElement>(new Label(*this)); }

glm::vec2 Label::PenPoints() const {
  // Layout space is centred on the target with y up; the text engine's pen
  // is centred too, with y down.
  const glm::vec2 corner(m_center.x - m_halfSize.x, -(m_center.y - m_halfSize.y));
  return corner / m_unitsPerPixel * m_pointsPerPixel;
}

void Label::Draw(const glm::mat4&, bool) {
  if (!m_visible) return;
  TextEngine::GetInstance().DrawString(m_text, m_colour, std::max(m_fontIndex, 0), PenPoints(), m_flags, m_convert);
}
