/*
 * Chooses cell positions by moving a cursor along rows.
 */
#include "nqframework/nqtextengine/glyphpacker.h"

#include <algorithm>

GlyphPacker::Placement GlyphPacker::Place(int width, int rows) {
  Placement placement;
  if (m_cursorX + width > kSize) {
    m_cursorX = kGap;
    m_cursorY = m_rowBottom + kGap;
  }
  // Counts the new cell: at row top 1000, 30 rows reach 1030, beyond 1024, so packing restarts at
  // (3, 3).
  m_rowBottom = std::max(m_rowBottom, m_cursorY + rows);
  if (m_rowBottom > kSize) {
    m_cursorX = kGap;
    m_cursorY = kGap;
    m_rowBottom = kGap + rows;
    placement.restarted = true;
  }
  placement.x = static_cast<uint16_t>(m_cursorX);
  placement.y = static_cast<uint16_t>(m_cursorY);
  m_cursorX += width + kGap;
  return placement;
}
