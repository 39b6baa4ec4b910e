#pragma once
// Glyph: one laid-out character as the glyph atlas rasterised it and the
// text pipeline coloured it. The atlas fills the metrics and the cell; the
// pipeline sets the character code and the colour. Plain value, copied
// freely; never stored in files.
#include <cstdint>

struct Glyph {
  // Character code: 0 from the atlas; 10 a line break and 9 a tab for the
  // glyph batch.
  int32_t code = 0;
  // Pen advance in pixels.
  float advanceX = 0.0f;
  float advanceY = 0.0f;
  // The face size's line height, ascender and descender in pixels
  // (descender negative).
  float lineHeight = 0.0f;
  float ascender = 0.0f;
  float descender = 0.0f;
  // Top-left corner of the glyph's cell in the atlas.
  uint16_t atlasX = 0;
  uint16_t atlasY = 0;
  // The bitmap's offsets from the pen position.
  int16_t left = 0;
  int16_t top = 0;
  // The cell's size in pixels; cells never exceed 255 pixels a side.
  uint8_t width = 0;
  uint8_t rows = 0;
  // Size of the stroked outline bitmap, 0 without an outline.
  uint8_t strokeWidth = 0;
  uint8_t strokeRows = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
};
