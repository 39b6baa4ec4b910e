#pragma once
// Numbers of CIF values, read in place from the value's first character up
// to the first character that cannot belong to the number (a blank, a
// quote, the '(' of a standard uncertainty, a line end).
#include <cstdint>

// An optional '-' and decimal digits; a value without digits ("?", ".")
// gives 0. False (value untouched) for more than 18 digits, which no
// serial or sequence number has.
bool ParseCifInteger(const char* text, int64_t& value);

// Decimal mantissa with an optional point, optional exponent ('e' or 'E',
// an optional sign). A value without mantissa digits, or with a leading
// '+', is a quiet NaN. Mantissa digits beyond the eighteenth only shift
// the exponent, so that the accumulator cannot overflow.
double ParseCifFloat(const char* text);
