#include "nqframework/nqtextengine/wordwrapper.h"

#include <cctype>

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

// The lengths of the prefixes of `word` that end at a character boundary,
// shortest (one character) first.
std::vector<size_t> CharacterEnds(const std::string& word) {
  std::vector<size_t> ends;
  for (size_t i = 1; i <= word.size(); ++i) {
    if (i == word.size() || StartsCharacter(word[i])) ends.push_back(i);
  }
  return ends;
}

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

bool WordWrapper::Fits(const std::string& text, int maxWidth) const {
  return maxWidth >= m_measure(Visible(text));
}

// The longest prefix that fits, found by halving (widths grow with the
// prefix): a few measures per piece rather than one per character dropped.
bool WordWrapper::CutToFit(std::string& word, int maxWidth) const {
  const std::vector<size_t> ends = CharacterEnds(word);
  const auto fits = [&](size_t length) { return maxWidth >= m_measure(Visible(word.substr(0, length)) + "-"); };
  size_t low = 0;  // ends[0 .. low) fit
  size_t high = ends.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (fits(ends[middle])) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  word.resize(low == 0 ? 0 : ends[low - 1]);
  return !word.empty();
}

std::string WordWrapper::Wrap(const std::string& text, int maxWidth) const {
  std::vector<std::string> words = SplitWords(text);
  std::vector<std::string> output;
  std::string line;
  for (size_t w = 0; w < words.size();) {
    std::string candidate = line + words[w];
    if (line.find('\r') != std::string::npos) {
      output.push_back(line);
      output.emplace_back("\n");
      line.clear();
    } else if (Fits(candidate, maxWidth)) {
      line = candidate + " ";
      ++w;
    } else if (!line.empty()) {
      TrimTrailingSpace(line);
      output.push_back(line);
      line.clear();
    } else if (CutToFit(candidate, maxWidth)) {
      output.push_back(candidate + "-");
      words[w].erase(0, candidate.size());
    } else {
      LOG_ERROR("TextEngine::GetWordWrappedString failed: maxWidth must accomodate at least 2 characters.");
      return "";
    }
  }
  if (!line.empty()) output.push_back(line);
  return Join(output);
}
