/*
 * Adds up glyph records in one pass, keeping only the current line's width and height and the
 * total height of the lines already ended.
 */
#include "nqframework/nqtextengine/textmeasure.h"

#include <algorithm>

namespace {

constexpr int kMeasureLineFeed = 10;

}  // namespace

int TextMeasure::PaddedWidth(float widestLine) {
  // 10.7 truncates to 10 and gives 15, and 11 gives 15 too; zero gives 5.
  const int width = static_cast<int>(widestLine);
  return width + (width % 2 == 0 ? 5 : 4);
}

TextMeasure::Result TextMeasure::Measure(const std::vector<Glyph>& glyphs) {
  Result result;
  float lineWidth = 0.0f;
  float lineHeight = 0.0f;
  float finishedHeight = 0.0f;
  for (const Glyph& glyph : glyphs) {
    result.extent = std::max(result.extent, glyph.ascender - glyph.descender);
    result.descent = std::max(result.descent, -glyph.descender);
    if (glyph.code == kMeasureLineFeed) {
      lineHeight = std::max(lineHeight, glyph.lineHeight);
      finishedHeight += lineHeight;
      lineWidth = 0.0f;
      lineHeight = 0.0f;
      continue;
    }
    lineHeight = std::max(lineHeight, glyph.lineHeight);
    lineWidth += glyph.advanceX;
    result.widestLine = std::max(result.widestLine, lineWidth);
  }
  // Two lines of height 20 with extent 18 give 20 + 18 = 38; a single such line gives 18.
  result.size = glm::ivec2(PaddedWidth(result.widestLine), static_cast<int>(finishedHeight + result.extent));
  return result;
}
