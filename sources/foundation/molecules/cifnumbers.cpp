/*
 * Turns the text of CIF values into integers and doubles, and tells numbers from other words. The
 * two conversions scan forward from the first character and end at the first one that does not
 * fit, so the text must be ended by such a character, a NUL for instance. IsCifNumber works on a
 * bounded range instead and is the strict check; the conversions accept looser text and are no
 * test of validity.
 */
#include "foundation/molecules/cifnumbers.h"

#include <cmath>
#include <limits>

namespace {

// Eighteen nines stay below the int64_t limit of about 9.2e18, so neither the accumulation nor the
// negation can overflow.
constexpr int kMaxDigits = 18;
// Exponents beyond this give 0 or infinity whatever follows.
constexpr int kExponentLimit = 100000;

bool IsCifDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipCifDigits(const char* at, const char* end) {
  while (at < end && IsCifDigit(*at)) ++at;
  return at;
}

bool IsCifSign(char c) { return c == '+' || c == '-'; }

double PowerOfTen(int power) {
  static const double kPositive[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static const double kNegative[] = {1e0,  1e-1, 1e-2, 1e-3, 1e-4,
                                     1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
  if (power >= 0 && power <= 9) return kPositive[power];
  if (power < 0 && power >= -9) return kNegative[-power];
  return std::pow(10.0, power);
}

}  // namespace

bool ParseCifInteger(const char* text, int64_t& value) {
  const bool negative = *text == '-';
  if (negative) ++text;
  int64_t accumulated = 0;
  int digits = 0;
  for (; IsCifDigit(*text); ++text) {
    // Leading zeros count here, unlike in ParseCifFloat.
    if (++digits > kMaxDigits) return false;
    accumulated = accumulated * 10 + (*text - '0');
  }
  value = negative ? -accumulated : accumulated;
  return true;
}

double ParseCifFloat(const char* text) {
  int64_t mantissa = 0;
  int significantDigits = 0;
  bool anyDigit = false;
  bool afterPoint = false;
  bool negative = false;
  bool inExponent = false;
  bool negativeExponent = false;
  int exponent = 0;
  int power = 0;
  if (*text == '+') ++text;
  for (;; ++text) {
    const char c = *text;
    if (IsCifDigit(c) && !inExponent) {
      anyDigit = true;
      // Leading zeros move the power without using up digits: 0.00123 ends as mantissa 123 with
      // power -5.
      if (significantDigits < kMaxDigits) {
        mantissa = mantissa * 10 + (c - '0');
        if (mantissa != 0) ++significantDigits;
        if (afterPoint) --power;
      } else if (!afterPoint) {
        ++power;
      }
    } else if (IsCifDigit(c)) {
      // Growth stops once the limit is reached, so exponent never passes 999999 and fits an int.
      if (exponent < kExponentLimit) exponent = exponent * 10 + (c - '0');
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == '-') {
      (inExponent ? negativeExponent : negative) = true;
    } else if (c == '+') {
      if (!inExponent) {
        exponent = 0;
        break;
      }
    } else if (c == 'e' || c == 'E') {
      inExponent = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::numeric_limits<double>::quiet_NaN();
  // For 1.5e3 the point gave -1 and the exponent adds 3: 15 times 1e2.
  power += negativeExponent ? -exponent : exponent;
  const double magnitude = static_cast<double>(mantissa) * PowerOfTen(power);
  return negative ? -magnitude : magnitude;
}

bool IsCifNumber(const char* start, const char* end) {
  const char* at = start;
  if (at < end && IsCifSign(*at)) ++at;
  const char* integer = at;
  at = SkipCifDigits(at, end);
  bool anyDigit = at > integer;
  if (at < end && *at == '.') {
    const char* fraction = ++at;
    at = SkipCifDigits(at, end);
    anyDigit = anyDigit || at > fraction;
  }
  if (!anyDigit) return false;
  if (at < end && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at < end && IsCifSign(*at)) ++at;
    const char* exponent = at;
    at = SkipCifDigits(at, end);
    if (at == exponent) return false;
  }
  if (at < end && *at == '(') {
    const char* uncertainty = ++at;
    at = SkipCifDigits(at, end);
    if (at == uncertainty || at == end || *at != ')') return false;
    ++at;
  }
  return at == end;
}
