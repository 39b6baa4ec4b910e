/*
 * Scans zero-terminated text by hand: ReadDecimals calls ReadDecimal over one advancing pointer,
 * and ReadDecimal builds each number from up to three ReadDigits runs (integer part, fraction,
 * exponent).
 */
#include "nqframework/nqscene/decimaltext.h"

#include <cmath>

namespace NQ {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Digits accumulate in a double: long runs lose precision, never wrap.
double ReadDigits(const char*& cursor, int& digits) {
  double value = 0.0;
  digits = 0;
  for (; IsDigit(*cursor); ++cursor, ++digits) value = value * 10.0 + (*cursor - '0');
  return value;
}

}  // namespace

float ReadDecimal(const char*& cursor) {
  while (IsBlank(*cursor)) ++cursor;
  // Look-ahead pointer: `cursor` has passed the blanks but moves no further until a digit turns
  // up, so "-x" reads as 0 and leaves it on the '-'.
  const char* p = cursor;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int integerDigits = 0;
  double value = ReadDigits(p, integerDigits);
  int fractionDigits = 0;
  if (*p == '.') {
    const char* fraction = p + 1;
    const double digits = ReadDigits(fraction, fractionDigits);
    if (integerDigits > 0 || fractionDigits > 0) {
      // For "3.25" the fraction run yields 25 with 2 digits, so 25 / 100 is added to 3.
      value += digits / std::pow(10.0, fractionDigits);
      p = fraction;
    }
  }
  if (integerDigits == 0 && fractionDigits == 0) return 0.0f;
  if (*p == 'e' || *p == 'E') {
    ++p;
    const bool negativeExponent = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int exponentDigits = 0;
    const double exponent = ReadDigits(p, exponentDigits);
    // Set before the digit check, so "2ex" gives 0 and the next read starts at 'x'.
    cursor = p;
    if (exponentDigits == 0) return 0.0f;
    value *= std::pow(10.0, negativeExponent ? -exponent : exponent);
  }
  cursor = p;
  return static_cast<float>(negative ? -value : value);
}

void ReadDecimals(const char* text, float* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = ReadDecimal(text);
}

}  // namespace NQ
