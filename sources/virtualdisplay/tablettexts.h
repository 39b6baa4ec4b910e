#pragma once
// TabletTexts: the markup the tablet's statistics labels show. Each text is
// exact: the label markup (<c#rrggbbaa> colour, <b> bold) and the number
// formats are what users read and what the tablet's tests pin down.
#include <string>

#include <glm/vec4.hpp>

namespace TabletTexts {

// One channel's average intensity in the source's units: a square in the
// channel's colour (its components truncated to 0..255, lower-case hex)
// followed by the first six characters of the value's "%f" form, or its
// "%.3e" form when the whole part of the value would not fit in them (a
// six-character cut would drop digits: 1234567 read as 123456); empty for
// NaN (no such channel, or no voxel). Negative values are real averages of
// signed sources.
std::string AverageIntensity(float value, const glm::vec4& colour);
// The colocalised share of the first (`second` false) or second channel's
// volume, as a percentage with two decimals; "-" for NaN (a channel with
// no voxel to share).
std::string Colocalization(float fraction, bool second);
// "POROSITY " (bold, light grey) and the first five characters of the
// percentage's "%f" form with "%"; the prefix alone for NaN.
std::string Porosity(float fraction);

}  // namespace TabletTexts
