#pragma once
// The one number pattern of multivariate cells, used both to type a CSV
// column and to read its float cells: an optional sign, digits with an
// optional decimal point (".5", "5.", "12.25"), and an optional exponent
// ("1e5", "1.2e-05"). No blanks, no "nan" or "inf". Matched by hand, not by
// std::regex, whose recursive matcher overflows the stack on long cells.
// Stateless, any thread.
#include <cstdint>
#include <string_view>

namespace MVD {

bool IsNumberText(std::string_view text);
// An optional sign and digits only.
bool IsIntegerText(std::string_view text);
// A text other programs write for a missing or infinite number: empty,
// "-", "NA", "N/A", "#N/A", "null", "None", "<NA>", and "nan", "inf" and
// "infinity" with an optional sign; letters in either case. A float cell
// of such a text is missing like any other word.
bool IsMissingText(std::string_view text);

// The float of a number text; false for any other text and for a magnitude
// beyond the float range (a value too small becomes 0 or a denormal).
bool ParseFloatCell(std::string_view text, float& value);
// The int32 of an integer text; false for any other text and for a value
// beyond the 32-bit range.
bool ParseIntCell(std::string_view text, int32_t& value);

}  // namespace MVD
