#pragma once
// TextShaper: finds, for each code point of a run, the face that has it
// (falling back to the typeface's other styles and to other typefaces) and
// its glyph index there.
//
// Thread: render thread; refers to the text engine's typeface table.
#include <cstdint>
#include <string>
#include <vector>

class TypefaceTable;

class TextShaper {
 public:
  struct Entry {
    uint32_t code = 0;
    uint32_t glyphIndex = 0;
    // Typeface entry * 4 + style; 0 (with glyph index 0) when no face has
    // the character.
    int faceSlot = 0;
  };

  explicit TextShaper(const TypefaceTable& typefaces) : m_typefaces(typefaces) {}

  std::vector<Entry> Shape(const std::u32string& run, bool bold, bool italic) const;

 private:
  const TypefaceTable& m_typefaces;
};
