#include "neuronhoc/hoccodelines.h"

namespace {

constexpr std::string_view kHocByteOrderMark = "\xEF\xBB\xBF";

// Where a character stands: in code, in a string literal, or in a comment.
enum class HocPlace { Code, String, LineComment, BlockComment };

// The place after `at` (the character `text[at]`), and whether that
// character is code; `at` moves on past a two-character mark.
HocPlace HocStep(std::string_view text, size_t& at, HocPlace place, bool& code) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  code = false;
  switch (place) {
    case HocPlace::Code:
      if (c == '/' && (next == '/' || next == '*')) {
        ++at;
        return next == '/' ? HocPlace::LineComment : HocPlace::BlockComment;
      }
      code = true;
      return c == '"' ? HocPlace::String : HocPlace::Code;
    case HocPlace::String:
      if (c == '\\' && next != '\0' && next != '\n' && next != '\r') ++at;
      code = c == '"';
      return code ? HocPlace::Code : HocPlace::String;
    case HocPlace::LineComment:
      return HocPlace::LineComment;
    case HocPlace::BlockComment:
      if (c == '*' && next == '/') {
        ++at;
        return HocPlace::Code;
      }
      return HocPlace::BlockComment;
  }
  return place;
}

}  // namespace

std::vector<std::string> HocCodeLines(std::string_view text) {
  if (text.substr(0, kHocByteOrderMark.size()) == kHocByteOrderMark) text.remove_prefix(kHocByteOrderMark.size());
  std::vector<std::string> lines(1);
  HocPlace place = HocPlace::Code;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      lines.emplace_back();
      // A string or a line comment ends with its line.
      if (place != HocPlace::BlockComment) place = HocPlace::Code;
      continue;
    }
    const size_t start = at;
    bool code = false;
    place = HocStep(text, at, place, code);
    lines.back().append(at - start + 1, code ? c : ' ');
  }
  return lines;
}
