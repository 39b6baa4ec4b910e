/*
 * Keeps styles in an append-only vector, so a style's index is its position and stays valid as
 * more are added.
 */
#include "nqframework/nqtextengine/fontstylelist.h"

int FontStyleList::AddFontStyle(const std::string& name, int height, int stroke, int shadow) {
  const int index = static_cast<int>(m_styles.size());
  m_styles.push_back(FontStyle{name, index, height, stroke, shadow});
  return index;
}

int FontStyleList::FindFontStyle(const std::string& name) const {
  for (const FontStyle& style : m_styles) {
    if (style.name == name) return style.index;
  }
  // Callers cannot tell this from a match on the first style.
  return 0;
}

const FontStyle& FontStyleList::GetFontStyle(int position) const {
  static const FontStyle kFallback{"", 0, 12, 0, 0};
  if (position >= 0 && static_cast<size_t>(position) < m_styles.size()) return m_styles[position];
  return m_styles.empty() ? kFallback : m_styles.front();
}
