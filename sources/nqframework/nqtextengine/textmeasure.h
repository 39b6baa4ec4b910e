#pragma once
// TextMeasure: the size of laid-out glyph records in pixels. Lines end at
// records of code 10; a line is as wide as the sum of its advances and as
// high as its tallest line height. The width is the widest line made odd
// and at least 4 pixels wider than the ink; the height is the finished
// lines' heights plus the largest extent (ascender - descender), which
// stands for the last line.
#include <vector>

#include <glm/vec2.hpp>

#include "nqframework/nqtextengine/glyph.h"

class TextMeasure {
 public:
  struct Result {
    glm::ivec2 size{0};
    float widestLine = 0.0f;
    float extent = 0.0f;
    // The largest descender below the baseline, as a positive length.
    float descent = 0.0f;
  };

  static Result Measure(const std::vector<Glyph>& glyphs);
  // The widest line truncated, plus 5 when even or 4 when odd.
  static int PaddedWidth(float widestLine);
};
