#pragma once
// TextPipeline: turns a marked-up text (see MarkupParser) into the glyph
// records the text engine measures and draws: decodes UTF-8 to code points,
// parses the markup, finds each character's face and asks the glyph atlas
// for its record, coloured and coded.
//
// Layouts are cached under a hash of text, colour, style, emphasis and DPI;
// each entry keeps its full inputs, so a hash collision lays out anew
// instead of answering another text. The cache holds at most
// kMaxCachedLayouts entries (it starts again empty when full) and is
// emptied whenever the atlas was, since its records point at atlas cells.
//
// Thread: render thread, owned by the text engine.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "nqframework/nqtextengine/glyph.h"
#include "nqframework/nqtextengine/markupparser.h"

class FontStyleList;
class GlyphAtlas;
class TextShaper;
class TypefaceTable;

class TextPipeline {
 public:
  using Colour = MarkupParser::Colour;
  static constexpr size_t kMaxCachedLayouts = 4096;

  TextPipeline(const TextShaper& shaper, GlyphAtlas& atlas, const TypefaceTable& typefaces,
               const FontStyleList& styles);

  // The glyph records of `text`; `convert` first converts narrow text that
  // is not valid UTF-8 (Windows-1252) to UTF-8. Text that still is not
  // valid UTF-8 is logged and lays out as nothing. The reference is valid
  // until the next Layout.
  const std::vector<Glyph>& Layout(const std::string& text, const Colour& colour, int styleIndex, int dpiX,
                                   int dpiY, bool convert, bool bold, bool italic);
  size_t GetCachedCount() const { return m_cache.size(); }

 private:
  struct Inputs {
    std::string text;
    Colour colour{};
    int styleIndex = 0;
    int dpiX = 0;
    int dpiY = 0;
    bool convert = false;
    bool bold = false;
    bool italic = false;
    bool operator==(const Inputs&) const = default;
  };
  struct Entry {
    Inputs inputs;
    std::vector<Glyph> glyphs;
  };

  static uint32_t Hash(const Inputs& inputs);
  // Lays out into m_output; false when the text cannot be decoded.
  bool Build(const Inputs& inputs);
  void AppendRun(const MarkupParser::Run& run, int styleIndex);
  // Empties the cache when the atlas was emptied since it was filled.
  void FollowAtlas();

  const TextShaper& m_shaper;
  GlyphAtlas& m_atlas;
  const TypefaceTable& m_typefaces;
  const FontStyleList& m_styles;
  MarkupParser m_parser;
  std::vector<Glyph> m_output;
  std::unordered_map<uint32_t, Entry> m_cache;
  uint32_t m_atlasGeneration = 0;
};
