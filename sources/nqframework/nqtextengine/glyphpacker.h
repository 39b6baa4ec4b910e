#pragma once
// GlyphPacker: where the next glyph cell goes in the square atlas. Cells
// are placed left to right in rows, top to bottom, at least kGap pixels
// apart and from the edges; a row is as high as its tallest cell. When a
// cell would end below the atlas, the atlas is full: packing starts again
// at the top-left and the caller must empty the atlas.
//
// Thread: the owner's.
#include <cstdint>

class GlyphPacker {
 public:
  static constexpr int kSize = 1024;
  static constexpr int kGap = 3;

  struct Placement {
    uint16_t x = 0;
    uint16_t y = 0;
    // The atlas was full: everything placed before is gone.
    bool restarted = false;
  };

  // Places a cell of `width` x `rows` pixels (each at most kSize - 2 * kGap).
  Placement Place(int width, int rows);

 private:
  int m_cursorX = kGap;
  int m_cursorY = kGap;
  int m_rowBottom = kGap;
};
