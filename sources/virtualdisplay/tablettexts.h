#pragma once
// TabletTexts: the markup the tablet's statistics labels show. Each text is
// exact: the label markup (<c#rrggbbaa> colour, <b> bold) and the number
// formats are what users read and what the tablet's tests pin down.
#include <string>

#include <glm/vec4.hpp>

namespace TabletTexts {

// One channel's average intensity: a square in the channel's colour (its
// components truncated to 0..255, lower-case hex) followed by the first
// six characters of the value's "%f" form; empty for a negative or NaN
// value (no such channel).
std::string AverageIntensity(float value, const glm::vec4& colour);
// The colocalised share of the first (`second` false) or second channel's
// volume, as a percentage with two decimals; "-" for NaN (a channel with
// no voxel to share).
std::string Colocalization(float fraction, bool second);
// "POROSITY " and the first five characters of the percentage's "%f" form
// with "%"; the prefix alone for NaN.
std::string Porosity(float fraction);

}  // namespace TabletTexts
