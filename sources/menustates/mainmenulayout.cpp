#include "menustates/mainmenulayout.h"

#include <algorithm>
#include <cmath>

#include "nqframework/nqgui/guilayout.h"

namespace {

// The share of the view's width the grid leaves free.
constexpr float kGridMarginShare = 0.2f;
// The visible list height: 80 % of the view less the 25-pixel header.
constexpr float kListHeightShare = 0.8f;
constexpr float kListHeaderPixels = 25.0f;

}  // namespace

MainMenuLayout MainMenuLayout::ForList() { return MainMenuLayout(false, 1, kListPitch); }

MainMenuLayout MainMenuLayout::ForGrid(float widthPoints) {
  const float usable = widthPoints - kGridMarginShare * widthPoints;
  const int columns = std::max(1, static_cast<int>(std::floor(usable / kGridCell)));
  // One column has no gaps to share the spare width between.
  const float pitch = columns == 1 ? kGridCell
                                   : (usable - static_cast<float>(columns) * kGridCell) / static_cast<float>(columns - 1) +
                                         kGridCell;
  return MainMenuLayout(true, columns, pitch);
}

float MainMenuLayout::WidthPoints(const GUIViewport& surface) {
  return static_cast<float>(surface.widthPx) * surface.pointsPerPixelX;
}

std::string MainMenuLayout::LabelText(const std::string& name) const {
  return m_grid ? name.substr(0, kGridLabelBytes) : name;
}

void MainMenuLayout::Advance(int index, float& x, float& y) const {
  if (!m_grid) {
    y += m_pitch;
    return;
  }
  x += m_pitch;
  if (index % m_columns == 0) {
    x = 0.0f;
    y += m_pitch;
  }
}

float MainMenuLayout::ScrollExtent(float y, const GUIViewport& surface) const {
  if (!m_grid) return y;
  const auto visible = static_cast<float>(static_cast<int>(
      (kListHeightShare * static_cast<float>(surface.heightPx) - kListHeaderPixels) * surface.pointsPerPixelY));
  return std::max(0.0f, y + m_pitch - 0.5f * visible);
}
