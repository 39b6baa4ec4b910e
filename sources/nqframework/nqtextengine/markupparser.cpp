/*
 * Recursive-descent parser that splits tagged text into runs carrying the style in force.
 * ParseBody alternates ParseRun and ParseTag, and style tags call ParseBody again for their
 * content, keeping the outer style in a local until it returns. A mismatched character is logged
 * and parsing goes on.
 */
#include "nqframework/nqtextengine/markupparser.h"

#include <cstdlib>

#include "nqframework/nqbase/nqlog.h"

namespace {

// A code point as the one character the error messages print.
char AsChar(char32_t code) { return static_cast<char>(code); }

}  // namespace

std::vector<MarkupParser::Run> MarkupParser::Parse(const std::u32string& text, const Colour& colour, bool bold,
                                                   bool italic) {
  m_text = text;
  // The final 0 stops ParseRun and, as nothing consumes it, ends ParseBody.
  m_text.push_back(0);
  m_position = 0;
  m_runs.clear();
  m_bold = bold;
  m_italic = italic;
  m_colour = colour;
  ParseBody();
  return std::move(m_runs);
}

// Goes on while anything was read: an unknown tag reads as no tag but has
// consumed its '<', and the rest of it is read as text.
void MarkupParser::ParseBody() {
  for (;;) {
    const size_t start = m_position;
    if (ParseRun() || ParseTag()) continue;
    // A closing tag also lands here; at the top level a stray one ends the whole parse.
    if (m_position == start) return;
  }
}

bool MarkupParser::ParseRun() {
  const size_t start = m_position;
  while (Current() != U'<' && Current() != 0) ++m_position;
  if (m_position == start) return false;
  m_runs.push_back(Run{m_text.substr(start, m_position - start), m_bold, m_italic, m_colour, false});
  return true;
}

bool MarkupParser::ParseTag() {
  if (Current() != U'<') return false;
  Step();
  switch (Current()) {
    case U'/':
      // A closing tag ends the enclosing body, which expects it.
      --m_position;
      return false;
    case U'b':
      ParseEmphasis(m_bold, "</b>");
      return true;
    case U'i':
      ParseEmphasis(m_italic, "</i>");
      return true;
    case U'c':
      ParseColour();
      return true;
    case U'n':
      Step();
      Expect('>');
      m_runs.push_back(Run{U"", m_bold, m_italic, m_colour, true});
      return true;
    default:
      return false;
  }
}

void MarkupParser::ParseEmphasis(bool& flag, const char* closing) {
  Step();
  Expect('>');
  // Restoring the saved value rather than false keeps "c" bold in "<b>a<b>b</b>c</b>".
  const bool outer = flag;
  flag = true;
  ParseBody();
  flag = outer;
  ExpectString(closing);
}

int MarkupParser::ReadHexByte() {
  char digits[3] = {};
  for (int i = 0; i < 2; ++i) {
    const char32_t code = Current();
    // Non-ASCII becomes "g", which stops strtol: "ff" gives 255, "4g" gives 4 and "g4" gives 0.
    digits[i] = code < 0x80 ? AsChar(code) : 'g';
    Step();
  }
  return static_cast<int>(std::strtol(digits, nullptr, 16));
}

void MarkupParser::ParseColour() {
  Step();
  Expect('#');
  Colour colour{};
  for (int32_t& component : colour) component = ReadHexByte();
  Expect('>');
  const Colour outer = m_colour;
  m_colour = colour;
  ParseBody();
  m_colour = outer;
  ExpectString("</c>");
}

void MarkupParser::Expect(char expected) {
  if (Current() == static_cast<char32_t>(expected)) {
    Step();
    return;
  }
  // The character is not consumed, so in "<bx>" the body starts at "x>".
  LOG_ERROR("Expected %c, recieved %c", expected, AsChar(Current()));
}

void MarkupParser::ExpectString(const char* expected) {
  for (const char* rest = expected; *rest != '\0'; ++rest) {
    if (Current() != static_cast<char32_t>(*rest)) {
      // Logs only the unmatched rest: "</i>" against "</b>" reports "b>", and "i>" is then read as
      // text.
      LOG_ERROR("Expected %s, recieved %c", rest, AsChar(Current()));
      return;
    }
    Step();
  }
}
