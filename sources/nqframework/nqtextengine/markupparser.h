#pragma once
// MarkupParser: reads the light markup of drawn text into runs of code
// points that share one emphasis and colour, and line breaks.
//
//   <b>...</b>        bold          <i>...</i>   italic
//   <c#RRGGBBAA>...</c>  colour (hexadecimal; digits it cannot read give 0)
//   <n>               line break
//
// Tags nest; a closing tag restores what was in force before its opening
// tag. A '<' always starts a tag: an unknown tag loses its '<' and the rest
// reads as text. Markup errors are logged ("Expected %c, recieved %c",
// "Expected %s, recieved %c") and parsing goes on as far as the text can be
// read; a closing tag without its opening tag ends the text.
//
// Thread: the caller's; one parse at a time per parser.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class MarkupParser {
 public:
  using Colour = std::array<int32_t, 4>;

  struct Run {
    std::u32string text;
    bool bold = false;
    bool italic = false;
    Colour colour{};
    // A "<n>" tag: no text.
    bool lineBreak = false;
  };

  std::vector<Run> Parse(const std::u32string& text, const Colour& colour, bool bold, bool italic);

 private:
  char32_t Current() const { return m_text[m_position]; }
  void Step() {
    if (Current() != 0) ++m_position;
  }
  void ParseBody();
  bool ParseRun();
  bool ParseTag();
  void ParseEmphasis(bool& flag, const char* closing);
  void ParseColour();
  int ReadHexByte();
  void Expect(char expected);
  void ExpectString(const char* expected);

  // The text followed by one 0.
  std::u32string m_text;
  size_t m_position = 0;
  std::vector<Run> m_runs;
  bool m_bold = false;
  bool m_italic = false;
  Colour m_colour{};
};
