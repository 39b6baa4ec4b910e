#pragma once
// Numbers of CIF values, read in place from the value's first character up
// to the first character that cannot belong to the number (a blank, a
// quote, the '(' of a standard uncertainty, a line end).
#include <cstdint>

// An optional '-' and decimal digits; a value without digits ("?", ".")
// gives 0. False (value untouched) for more than 18 digits, which no
// serial or sequence number has.
bool ParseCifInteger(const char* text, int64_t& value);

// An optional sign, decimal mantissa with an optional point, optional
// exponent ('e' or 'E', an optional sign). A value without mantissa digits
// is a quiet NaN. Mantissa digits beyond the eighteenth only shift the
// exponent, so that the accumulator cannot overflow.
double ParseCifFloat(const char* text);

// Whether [start, end) is one CIF number and nothing else: the form
// ParseCifFloat reads, with at least one mantissa digit, digits after an
// exponent mark, and optionally a standard uncertainty in brackets
// ("1.5(3)"). "?", "." and words are not numbers.
bool IsCifNumber(const char* start, const char* end);
