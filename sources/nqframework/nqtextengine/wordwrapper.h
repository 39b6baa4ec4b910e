#pragma once
// WordWrapper: inserts markup line breaks ("<n>") into a text so that every
// line fits a width in pixels. Words are split at every blank and line
// feed (adjacent separators give empty words; line feeds become blanks); a
// line takes words while its visible form (markup tags left out) fits; a
// word wider than the whole width is cut into pieces ending in "-", never
// inside a UTF-8 sequence. A carriage return ends its line after the word
// that holds it and adds a line holding only a line feed.
//
// The measure answers the width the text engine gives a text (see
// TextMeasure::PaddedWidth); it is called with visible text only.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class WordWrapper {
 public:
  using Measure = std::function<int(const std::string& visibleText)>;

  explicit WordWrapper(Measure measure) : m_measure(std::move(measure)) {}

  // The wrapped text; "" with a logged error when not even one character
  // and "-" fit.
  std::string Wrap(const std::string& text, int maxWidth) const;
  // The text without markup tags.
  static std::string Visible(const std::string& text);

 private:
  // The length of a prefix of `rest` that does not fit after `line` (every
  // longer one does not either); npos when all of it fits.
  size_t FirstOverflow(const std::string& line, std::string_view rest, int maxWidth) const;
  // Shortens `word`, which does not fit whole, until it fits with a "-"
  // after it; false when nothing fits. `previousLength` is the length of the word's last piece (0
  // before the first); it becomes this piece's.
  bool CutToFit(std::string& word, int maxWidth, size_t& previousLength) const;

  Measure m_measure;
};
