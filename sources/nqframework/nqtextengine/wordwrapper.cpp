#include "nqframework/nqtextengine/wordwrapper.h"

#include <cctype>
#include <regex>

#include "nqframework/nqbase/nqlog.h"

namespace {

const std::regex& TagPattern() {
  static const std::regex pattern("<[^->]*>*");
  return pattern;
}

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

// Drops the last character, with all the bytes of its UTF-8 sequence.
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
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

std::string WordWrapper::Visible(const std::string& text) { return std::regex_replace(text, TagPattern(), ""); }

bool WordWrapper::Fits(const std::string& text, int maxWidth) const {
  return maxWidth >= m_measure(Visible(text));
}

bool WordWrapper::CutToFit(std::string& word, int maxWidth) const {
  while (!word.empty() && maxWidth < m_measure(Visible(word) + "-")) DropLastCharacter(word);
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
