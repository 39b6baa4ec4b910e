/*
 * Splices define lines into a shader text while keeping the file's line numbers in compiler
 * messages. ParseShaderDefines reads the define list, VersionPrefixLength finds where the version
 * line ends, and ComposeShaderSource puts the defines between that prefix and the rest, followed
 * by a #line directive. Both parsers run on Scanner.
 */
#include "nqframework/nqshader/shadersource.h"

#include <algorithm>
#include <cctype>

namespace NQ {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// isalpha is undefined for negative values, hence the cast for bytes above 127.
bool IsNameChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsValueChar(char c) { return IsNameChar(c) || std::isdigit(static_cast<unsigned char>(c)); }

// A small cursor over a text; every step stops at the end.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : m_text(text) {}

  bool AtEnd() const { return m_pos >= m_text.size(); }
  char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
  size_t Position() const { return m_pos; }
  // compare throws when m_pos is past the size; the clamp in Advance rules that out.
  bool StartsWith(const char* word) const { return m_text.compare(m_pos, std::char_traits<char>::length(word), word) == 0; }
  void Advance(size_t count = 1) { m_pos = std::min(m_pos + count, m_text.size()); }

  template <typename Predicate>
  std::string TakeWhile(Predicate predicate) {
    const size_t start = m_pos;
    while (!AtEnd() && predicate(m_text[m_pos])) ++m_pos;
    return m_text.substr(start, m_pos - start);
  }
  void SkipBlanks() { TakeWhile(IsBlank); }

  // Spaces, tabs, line ends and comments before the version line.
  void SkipLeadingTrivia() {
    for (;;) {
      if (IsBlank(Peek()) || Peek() == '\n') {
        Advance();
      } else if (StartsWith("\r\n")) {
        Advance(2);
      } else if (StartsWith("//")) {
        const size_t end = m_text.find('\n', m_pos);
        m_pos = end == std::string::npos ? m_text.size() : end + 1;
      } else if (StartsWith("/*")) {
        // The search starts past the opener, so that the opener's star cannot also serve as the
        // closing one.
        const size_t end = m_text.find("*/", m_pos + 2);
        m_pos = end == std::string::npos ? m_text.size() : end + 2;
      } else {
        return;
      }
    }
  }

 private:
  // Held by reference: the text must outlive the scanner.
  const std::string& m_text;
  size_t m_pos = 0;
};

}  // namespace

// "A=1; B" gives A with value "1" and B with an empty value. A blank text and a trailing ';' are
// valid; an entry that does not begin with a letter or underscore makes the list invalid.
ShaderDefineList ParseShaderDefines(const std::string& text) {
  ShaderDefineList list;
  Scanner scanner(text);
  scanner.SkipBlanks();
  if (scanner.AtEnd()) return list;
  for (;;) {
    if (!IsNameChar(scanner.Peek())) {
      list.valid = false;
      return list;
    }
    ShaderDefine entry;
    entry.first = scanner.TakeWhile(IsNameChar);
    scanner.SkipBlanks();
    if (scanner.Peek() == '=') {
      scanner.Advance();
      scanner.SkipBlanks();
      entry.second = scanner.TakeWhile(IsValueChar);
    }
    list.entries.push_back(std::move(entry));
    // Anything but ';' after an entry ends the list, which stays valid with the entries read so
    // far.
    if (scanner.Peek() != ';') return list;
    scanner.Advance();
    scanner.SkipBlanks();
    if (scanner.AtEnd()) return list;
  }
}

// GLSL allows just blanks and comments before #version, so the defines have to go after it, and
// what precedes it counts towards the prefix. "#version 330 core\nvoid" gives 18; 0 means no
// version line, and the defines then go at the very top.
size_t VersionPrefixLength(const std::string& source) {
  Scanner scanner(source);
  scanner.SkipLeadingTrivia();
  if (scanner.Peek() != '#') return 0;
  scanner.Advance();
  scanner.SkipBlanks();
  if (!scanner.StartsWith("version")) return 0;
  scanner.Advance(7);
  if (!IsBlank(scanner.Peek())) return 0;
  scanner.SkipBlanks();
  if (scanner.TakeWhile([](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }).empty())
    return 0;
  scanner.SkipBlanks();
  scanner.TakeWhile(IsValueChar);
  if (scanner.Peek() == '\r') scanner.Advance();
  if (scanner.Peek() == '\n') scanner.Advance();
  return scanner.Position();
}

ComposedShaderSource ComposeShaderSource(const std::string& source, const ShaderDefineList& defines) {
  if (!defines.valid || defines.entries.empty()) return {source, 1};

  const size_t prefixLength = VersionPrefixLength(source);
  std::string prefix = source.substr(0, prefixLength);
  // A version line at the very end of the file has no line end of its own.
  if (!prefix.empty() && prefix.back() != '\n') prefix += '\n';
  const int prefixLines = static_cast<int>(std::count(prefix.begin(), prefix.end(), '\n'));

  std::string text = prefix;
  for (const ShaderDefine& entry : defines.entries) {
    text += "#define " + entry.first;
    if (!entry.second.empty()) text += " " + entry.second;
    text += "\n";
  }
  // The rest starts on the line after the prefix in the file.
  text += "#line " + std::to_string(prefixLines + 1) + "\n";
  text.append(source, prefixLength, std::string::npos);
  // Counting back from the rest's first line over the added lines.
  const int added = static_cast<int>(defines.entries.size()) + 1;
  return {std::move(text), 1 - added};
}

}  // namespace NQ
