#include "support/sourcetext.h"

#include <algorithm>
#include <fstream>

namespace SourceText {

std::string Read(const boost::filesystem::path& file) {
  // In one read: a character iterator is slow in unoptimised builds, and
  // the scans read every source file.
  std::ifstream stream(file.string(), std::ios::binary | std::ios::ate);
  if (!stream) return {};
  std::string text(static_cast<size_t>(stream.tellg()), '\0');
  stream.seekg(0);
  stream.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

std::vector<std::string> StringLiterals(const std::string& text) {
  std::vector<std::string> literals;
  // Only slashes and quotes change what follows; the scan jumps between them.
  for (size_t at = text.find_first_of("/\"'"); at != std::string::npos; at = text.find_first_of("/\"'", at + 1)) {
    if (text.compare(at, 2, "//") == 0) {
      at = text.find('\n', at);
      if (at == std::string::npos) break;
    } else if (text.compare(at, 2, "/*") == 0) {
      at = text.find("*/", at + 2);
      if (at == std::string::npos) break;
      ++at;
    } else if (text[at] == '"' || text[at] == '\'') {
      const char quote = text[at];
      std::string literal;
      for (++at; at < text.size() && text[at] != quote; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        literal += text[at];
      }
      if (quote == '"') literals.push_back(literal);
      if (at >= text.size()) break;
    }
  }
  return literals;
}

namespace {

// Copies a quoted literal starting at `at` into `code`; answers the index
// after its closing quote (or the line's end).
size_t CopyQuoted(const std::string& line, size_t at, std::string& code) {
  const char quote = line[at];
  code += quote;
  for (++at; at < line.size(); ++at) {
    code += line[at];
    if (line[at] == '\\' && at + 1 < line.size()) {
      code += line[++at];
    } else if (line[at] == quote) {
      return at + 1;
    }
  }
  return at;
}

// One line, with `inBlock` telling whether a block comment is open at its
// start and, on return, at its end.
Line SplitLine(const std::string& line, bool& inBlock) {
  Line split;
  // Most lines hold no comment and no literal: their text is their code.
  if (!inBlock && line.find_first_of("/\"'") == std::string::npos) {
    split.code = line;
    return split;
  }
  for (size_t at = 0; at < line.size();) {
    if (inBlock) {
      const size_t close = line.find("*/", at);
      split.comment += line.substr(at, close == std::string::npos ? std::string::npos : close - at);
      if (close == std::string::npos) break;
      inBlock = false;
      at = close + 2;
    } else if (line.compare(at, 2, "//") == 0) {
      split.comment += line.substr(at + 2);
      break;
    } else if (line.compare(at, 2, "/*") == 0) {
      inBlock = true;
      at += 2;
    } else if (line[at] == '"' || line[at] == '\'') {
      at = CopyQuoted(line, at, split.code);
    } else {
      // Up to the next character that may open a comment or a literal.
      const size_t next = line.find_first_of("/\"'", at + 1);
      const size_t stop = next == std::string::npos ? line.size() : next;
      split.code.append(line, at, stop - at);
      at = stop;
    }
  }
  return split;
}

}  // namespace

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  bool inBlock = false;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(SplitLine(text.substr(start, end - start), inBlock));
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace SourceText
