/*
 * Splits and reads argument text without throwing, so bad input shows in the result alone.
 */
#include "ipc/channel/remotearguments.h"

#include <limits>

namespace RemoteArguments {

std::vector<std::string> SplitFields(const std::string& text, char separator) {
  // Starting with one field means the result is never empty, and callers may read index 0.
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == separator)
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  return fields;
}

bool IsDecimalDigits(const std::string& field) {
  if (field.empty()) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<int32_t> ParseDecimal(const std::string& field) {
  if (!IsDecimalDigits(field)) return std::nullopt;
  int64_t value = 0;
  for (char c : field) {
    value = value * 10 + (c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow: "2147483648" is refused at its
    // last digit.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace RemoteArguments
