#include "nqframework/nqgui/guilabel.h"

#include <algorithm>

#include "nqframework/nqtextengine/textengine.h"

namespace {

constexpr float kPointsPerInch = 72.0f;

}  // namespace

std::unique_ptr<GUIElement> Label::CloneSelf() const { return std::unique_ptr<GUIElement>(new Label(*this)); }

glm::vec2 Label::PenPoints() const {
  // The text engine sets the text against its pen by the same flags (it
  // ends at the pen for RIGHT, is centred on it for HCENTER, hangs below it
  // for TOP, and so on), so the pen is the point of the box they name: the
  // right edge, the centre or else the left edge; the top, the middle or
  // else the bottom. The engine lets RIGHT win over HCENTER and TOP over
  // VCENTER; so does the pen.
  const glm::vec2 low = m_center - m_halfSize;
  const glm::vec2 high = m_center + m_halfSize;
  const float x = (m_flags & kRight) != 0 ? high.x : (m_flags & kHCentre) != 0 ? m_center.x : low.x;
  const float y = (m_flags & kTop) != 0 ? high.y : (m_flags & kVCentre) != 0 ? m_center.y : low.y;
  // Layout space is centred on the target with y up; the text engine's pen
  // is centred too, with y down.
  return glm::vec2(x, -y) / m_unitsPerPixel * m_pointsPerPixel;
}

// The text engine hangs a TOP text half its extent below the pen and lifts
// it by half the height of the lines after the first, which leaves the top
// of a tall font, and the first line of several, above the pen. Dropped by
// this much (half the text's height less its descent), the first line's
// ascender meets the box's top edge.
float Label::TopDropPoints(TextEngine& text, int styleIndex) const {
  const int dpiY = text.GetDPI().y;
  if ((m_flags & kTop) == 0 || m_text.empty() || dpiY <= 0) return 0.0f;
  float descent = 0.0f;
  const glm::ivec2 size = text.MeasureString(m_text, m_colour, styleIndex, nullptr, &descent);
  return (0.5f * static_cast<float>(size.y) - descent) * kPointsPerInch / static_cast<float>(dpiY);
}

void Label::Draw(const glm::mat4&, bool) {
  if (!m_visible) return;
  TextEngine& text = TextEngine::GetInstance();
  const int styleIndex = std::max(m_fontIndex, 0);
  const glm::vec2 pen = PenPoints() + glm::vec2(0.0f, TopDropPoints(text, styleIndex));
  text.DrawString(m_text, m_colour, styleIndex, pen, m_flags, m_convert);
}
