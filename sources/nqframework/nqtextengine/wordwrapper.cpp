#include "nqframework/nqtextengine/wordwrapper.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "nqframework/nqbase/nqlog.h"

namespace {

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words(1);
  for (const char c : text) {
    if (c == ' ' || c == '\n')
      words.emplace_back();
    else
      words.back().push_back(c);
  }
  return words;
}

void TrimTrailingSpace(std::string& text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
}

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The length of the shortest prefix of `text` of at least `length` bytes
// that ends at a character boundary.
size_t CharacterPrefix(std::string_view text, size_t length) {
  while (length < text.size() && !StartsCharacter(text[length])) ++length;
  return std::min(length, text.size());
}

// The first prefix length the fit test of a long text measures: longer
// than any line a reader sees, so a usual text is measured once.
constexpr size_t kFirstMeasuredPrefix = 256;

std::string Join(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += "<n>";
    joined += lines[i];
  }
  return joined;
}

}  // namespace

// A tag is "<", then anything but "-" and ">", then any ">"s. Scanned by
// hand: a regular expression over a long text costs far more than the text.
std::string WordWrapper::Visible(const std::string& text) {
  std::string visible;
  visible.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '<') {
      visible.push_back(text[i++]);
      continue;
    }
    ++i;
    while (i < text.size() && text[i] != '-' && text[i] != '>') ++i;
    while (i < text.size() && text[i] == '>') ++i;
  }
  return visible;
}

// Widths grow with the text: a prefix that does not fit settles a long
// rest (a peer's word of 100 000 characters) without measuring, or
// copying, all of it.
size_t WordWrapper::FirstOverflow(const std::string& line, std::string_view rest, int maxWidth) const {
  for (size_t length = kFirstMeasuredPrefix; length < rest.size(); length *= 2) {
    const size_t prefix = CharacterPrefix(rest, length);
    if (maxWidth < m_measure(Visible(line + std::string(rest.substr(0, prefix))))) return prefix;
  }
  return maxWidth >= m_measure(Visible(line + std::string(rest))) ? std::string::npos : rest.size();
}

// The longest prefix that fits, searched from the previous piece's length
// (the pieces of one word mostly have one length) by doubling steps, then
// by halving: a few measures of about a line each, however long the word.
bool WordWrapper::CutToFit(std::string& word, int maxWidth, size_t& previousLength) const {
  if (word.empty()) return false;
  const auto fits = [&](size_t length) {
    return maxWidth >= m_measure(Visible(word.substr(0, CharacterPrefix(word, length))) + "-");
  };
  size_t low = 0;                 // fits, or 0
  size_t high = word.size() + 1;  // does not fit, or past the word
  const size_t probe = std::clamp<size_t>(previousLength, 1, word.size());
  size_t step = 1;
  if (fits(probe)) {
    for (low = probe; low + step < high && fits(low + step); step *= 2) low += step;
    high = std::min(high, low + step);
  } else {
    for (high = probe; high > step && !fits(high - step); step *= 2) high -= step;
    low = high > step ? high - step : 0;
  }
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  word.resize(low == 0 ? 0 : CharacterPrefix(word, low));
  previousLength = word.size();
  return !word.empty();
}

std::string WordWrapper::Wrap(const std::string& text, int maxWidth) const {
  const std::vector<std::string> words = SplitWords(text);
  std::vector<std::string> output;
  std::string line;
  size_t placed = 0;  // the bytes of words[w] already cut off as pieces
  size_t pieceLength = 0;
  for (size_t w = 0; w < words.size();) {
    const std::string_view rest = std::string_view(words[w]).substr(placed);
    if (line.find('\r') != std::string::npos) {
      output.push_back(line);
      output.emplace_back("\n");
      line.clear();
      continue;
    }
    const size_t overflow = FirstOverflow(line, rest, maxWidth);
    std::string piece(rest.substr(0, overflow));
    if (overflow == std::string::npos) {
      line += piece + " ";
      ++w;
      placed = 0;
    } else if (!line.empty()) {
      TrimTrailingSpace(line);
      output.push_back(line);
      line.clear();
    } else if (CutToFit(piece, maxWidth, pieceLength)) {
      output.push_back(piece + "-");
      placed += piece.size();
    } else {
      LOG_ERROR("TextEngine::GetWordWrappedString failed: maxWidth must accomodate at least 2 characters.");
      return "";
    }
  }
  if (!line.empty()) output.push_back(line);
  return Join(output);
}
