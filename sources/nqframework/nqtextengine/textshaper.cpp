/*
 * Looks up each code point on its own, so the result has one entry per code in text order, and
 * neighbouring characters do not influence each other.
 */
#include "nqframework/nqtextengine/textshaper.h"

#include "nqframework/nqtextengine/typefacetable.h"

std::vector<TextShaper::Entry> TextShaper::Shape(const std::u32string& run, bool bold, bool italic) const {
  std::vector<Entry> entries;
  entries.reserve(run.size());
  for (const char32_t code : run) {
    Entry entry;
    entry.code = code;
    entry.faceSlot = m_typefaces.FindGlyph(code, bold, italic, entry.glyphIndex);
    entries.push_back(entry);
  }
  return entries;
}
