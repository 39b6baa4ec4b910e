/*
 * Answers a layout from the cache when the full inputs match; otherwise decodes, parses and shapes
 * the text into m_output and stores a copy. Fetching glyphs can empty the atlas and make earlier
 * records stale, which is why the atlas generation is compared before the cache is read and again
 * after building.
 */
#include "nqframework/nqtextengine/textpipeline.h"

#include <utf8cpp/utf8.h>
#include <xxhash.h>

#include <iterator>

#include "misc/textencodings.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/glyphatlas.h"
#include "nqframework/nqtextengine/textshaper.h"

namespace {

// TextMeasure ends its lines at the same number, so the two constants must stay equal.
constexpr char32_t kLineFeed = 10;

}  // namespace

TextPipeline::TextPipeline(const TextShaper& shaper, GlyphAtlas& atlas, const TypefaceTable& typefaces,
                           const FontStyleList& styles)
    : m_shaper(shaper),
      m_atlas(atlas),
      m_typefaces(typefaces),
      m_styles(styles),
      m_atlasGeneration(atlas.GetGeneration()) {}

uint32_t TextPipeline::Hash(const Inputs& inputs) {
  // Style 3 in bold italic gives 12 | 2 | 1 = 15: the factor 4 leaves the two low bits free for
  // the emphasis.
  const uint32_t seed = static_cast<uint32_t>(inputs.styleIndex * 4) | (inputs.bold ? 2u : 0u) |
                        (inputs.italic ? 1u : 0u);
  // Neither dpiY nor convert enters the key; layouts that differ only there share a cache slot,
  // are told apart by the comparison of inputs and replace each other.
  const uint32_t dpiWord = (static_cast<uint32_t>(inputs.dpiX) & 0xFFu) * 257u;
  return XXH32(inputs.colour.data(), sizeof(inputs.colour), 0) ^
         XXH32(inputs.text.data(), inputs.text.size(), seed) ^ dpiWord;
}

void TextPipeline::FollowAtlas() {
  if (m_atlas.GetGeneration() == m_atlasGeneration) return;
  m_cache.clear();
  m_atlasGeneration = m_atlas.GetGeneration();
}

const std::vector<Glyph>& TextPipeline::Layout(const std::string& text, const Colour& colour, int styleIndex,
                                               int dpiX, int dpiY, bool convert, bool bold, bool italic) {
  FollowAtlas();
  Inputs inputs{text, colour, styleIndex, dpiX, dpiY, convert, bold, italic};
  const uint32_t key = Hash(inputs);
  const auto found = m_cache.find(key);
  if (found != m_cache.end() && found->second.inputs == inputs) return found->second.glyphs;

  // A failed Build leaves m_output empty and nothing is cached, so the same text logs its error
  // again on the next call.
  if (!Build(inputs)) return m_output;
  if (m_atlas.GetGeneration() != m_atlasGeneration) {
    // The atlas filled up during this layout: its first glyphs point at
    // cells that are gone. Once more into the emptied atlas.
    FollowAtlas();
    Build(inputs);
    // Emptied a second time: the result stays out of the cache, and FollowAtlas sees the newer
    // generation on the next call.
    if (m_atlas.GetGeneration() != m_atlasGeneration) return m_output;
  }
  if (m_cache.size() >= kMaxCachedLayouts) m_cache.clear();
  Entry& entry = m_cache[key];
  entry.inputs = std::move(inputs);
  entry.glyphs = m_output;
  return entry.glyphs;
}

bool TextPipeline::Build(const Inputs& inputs) {
  m_output.clear();
  std::u32string codes;
  const std::string utf8 = inputs.convert ? StringToUtf8(inputs.text) : inputs.text;
  try {
    utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(codes));
  } catch (const utf8::exception& error) {
    LOG_ERROR("Text could not be laid out: %s", error.what());
    return false;
  }
  for (const MarkupParser::Run& run : m_parser.Parse(codes, inputs.colour, inputs.bold, inputs.italic))
    AppendRun(run, inputs.styleIndex);
  return true;
}

void TextPipeline::AppendRun(const MarkupParser::Run& run, int styleIndex) {
  if (run.lineBreak) {
    Glyph lineBreak;
    lineBreak.code = static_cast<int32_t>(kLineFeed);
    m_output.push_back(lineBreak);
    return;
  }
  for (const TextShaper::Entry& entry : m_shaper.Shape(run.text, run.bold, run.italic)) {
    // Works on a copy, so the run's code and colour do not reach the atlas's own record. Colour
    // parts keep their low 8 bits: 255 stays 255, 256 would become 0.
    Glyph glyph = *m_atlas.GetGlyph(m_styles, m_typefaces, entry.glyphIndex, entry.faceSlot, styleIndex);
    glyph.code = static_cast<int32_t>(entry.code);
    glyph.red = static_cast<uint8_t>(run.colour[0]);
    glyph.green = static_cast<uint8_t>(run.colour[1]);
    glyph.blue = static_cast<uint8_t>(run.colour[2]);
    glyph.alpha = static_cast<uint8_t>(run.colour[3]);
    m_output.push_back(glyph);
  }
}
