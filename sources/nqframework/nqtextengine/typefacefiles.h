#pragma once
// One typeface as the text engine takes it: the font files of its plain,
// bold, italic and bold-italic styles (paths resolved like the engine's own
// files; empty when the typeface lacks that style) and a face index within
// those files. A typeface is known by its position in the list handed to
// the text engine.
#include <cstdint>
#include <string>

struct TypefaceFiles {
  std::string plain;
  std::string bold;
  std::string italic;
  std::string boldItalic;
  int32_t reserved = 0;
};
