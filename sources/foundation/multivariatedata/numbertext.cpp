/*
 * Matches cell texts by hand with an index that the helpers move over the part they accept. A text
 * fits a pattern only when the index ends at the text's end, so trailing characters refuse it. The
 * two parsers run the matching check first and convert afterwards, and a failed conversion leaves
 * the caller's value alone.
 */
#include "foundation/multivariatedata/numbertext.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace MVD {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `at` past a run of digits; the number of digits passed.
size_t SkipDigits(std::string_view text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at - start;
}

void SkipSign(std::string_view text, size_t& at) {
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
}

// Only `text` is folded, so `lower` must already be in lower case. The cast is needed because
// tolower is undefined for negative char values.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  return true;
}

}  // namespace

bool IsMissingText(std::string_view text) {
  for (std::string_view mark : {"", "-", "na", "n/a", "#n/a", "null", "none", "<na>"})
    if (EqualsIgnoringCase(text, mark)) return true;
  size_t at = 0;
  SkipSign(text, at);
  const std::string_view magnitude = text.substr(at);
  for (std::string_view mark : {"nan", "inf", "infinity"})
    if (EqualsIgnoringCase(magnitude, mark)) return true;
  return false;
}

bool IsNumberText(std::string_view text) {
  size_t at = 0;
  SkipSign(text, at);
  size_t digits = SkipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits += SkipDigits(text, at);
  }
  // Digits before and after the point are counted together, so ".5" and "5." pass while "." and
  // "+" stop here.
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    SkipSign(text, at);
    if (SkipDigits(text, at) == 0) return false;
  }
  return at == text.size();
}

bool IsIntegerText(std::string_view text) {
  size_t at = 0;
  SkipSign(text, at);
  return SkipDigits(text, at) > 0 && at == text.size();
}

bool ParseFloatCell(std::string_view text, float& value) {
  if (!IsNumberText(text)) return false;
  const std::string copy(text);  // strtof needs the terminator
  const float parsed = std::strtof(copy.c_str(), nullptr);
  // A magnitude such as "1e39" comes back as infinity; returning before the assignment keeps the
  // missing mark the caller preset.
  if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool ParseIntCell(std::string_view text, int32_t& value) {
  if (!IsIntegerText(text)) return false;
  // from_chars takes no plus sign.
  const size_t start = text[0] == '+' ? 1 : 0;
  // On overflow, as for "2147483648", from_chars reports an error and leaves `value` unmodified.
  const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace MVD
