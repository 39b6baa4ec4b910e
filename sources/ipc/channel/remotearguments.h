#pragma once
// The argument grammar the remote commands share: fields split at one
// separator character (adjacent separators give empty fields, an empty text
// is one empty field; no quoting), and numeric fields of decimal digits only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RemoteArguments {

std::vector<std::string> SplitFields(const std::string& text, char separator);
// True when the field is not empty and every character is a decimal digit.
bool IsDecimalDigits(const std::string& field);
// The field as a signed 32-bit number; empty for anything but decimal
// digits or a value above the 32-bit range.
std::optional<int32_t> ParseDecimal(const std::string& field);

}  // namespace RemoteArguments
