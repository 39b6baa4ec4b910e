#include "nqframework/nqtextengine/textmeasure.h"

#include <gtest/gtest.h>

namespace {

Glyph MakeGlyph(int code, float advance, float lineHeight, float ascender, float descender) {
  Glyph glyph;
  glyph.code = code;
  glyph.advanceX = advance;
  glyph.lineHeight = lineHeight;
  glyph.ascender = ascender;
  glyph.descender = descender;
  return glyph;
}

TEST(TextMeasureTest, EmptyTextIsFivePixelsWideAndNothingHigh) {
  EXPECT_EQ(TextMeasure::Measure({}).size, glm::ivec2(5, 0));
}

TEST(TextMeasureTest, WidthIsTheWidestLineMadeOddAndHeightTheClosedLinesPlusTheExtent) {
  const Glyph a = MakeGlyph('a', 10.5f, 20, 15, -4);
  const Glyph tall = MakeGlyph('b', 3, 30, 16, -6);
  const Glyph lineFeed = MakeGlyph(10, 99, 25, 0, 0);
  const TextMeasure::Result one = TextMeasure::Measure({a, a});
  EXPECT_EQ(one.size, glm::ivec2(21 + 4, 19));
  EXPECT_FLOAT_EQ(one.extent, 19.0f);
  // Two lines: the first as high as its tallest glyph, the last through
  // the largest extent only; the line feed's advance does not count.
  const TextMeasure::Result two = TextMeasure::Measure({a, tall, lineFeed, a});
  EXPECT_EQ(two.size, glm::ivec2(13 + 4, 30 + 22));
  // A text ending in a line feed counts that line's height too.
  EXPECT_EQ(TextMeasure::Measure({a, lineFeed}).size, glm::ivec2(10 + 5, 25 + 19));
}

}  // namespace
