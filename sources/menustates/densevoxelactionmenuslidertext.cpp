/*
 * Values and bounds reach their label text by one printing step with three decimals. A slider's
 * value is printed and cut, while a bound first goes back from 0 to 1 to a stored sample, then
 * through the mapping to the source's units, and is printed with decimals only when no whole
 * number comes out.
 */
#include "menustates/densevoxelactionmenuslidertext.h"

#include <cmath>
#include <cstdio>

std::string FormatSliderNumberWhole(float value) {
  char text[64];
  // The longest finite float needs 45 characters here (sign, 39 digits, point, three decimals,
  // blank), so 64 hold it with the terminator.
  std::snprintf(text, sizeof(text), "%.3f ", static_cast<double>(value));
  return text;
}

// The cut drops digits without rounding and counts the sign: -0.25 prints as "-0.250 " and becomes
// "-0.25".
std::string FormatSliderNumber(float value) { return FormatSliderNumberWhole(value).substr(0, 5); }

std::string FormatSliderValue(const FloatSlider& slider) { return FormatSliderNumber(slider.GetValue()); }

std::string FormatVec2SliderValue(const Vec2Slider& slider, int component) {
  return FormatSliderNumber(slider.GetValue()[component]);
}

std::string FormatVec3SliderValue(const Vec3Slider& slider, int component) {
  return FormatSliderNumber(slider.GetValue()[component]);
}

namespace {

// The greatest stored sample of an integer type whose bounds read as stored
// samples; 0 for types whose bounds read as they are.
double LargestStored(int dataType, bool mapped) {
  switch (dataType) {
    case 0: return 255.0;
    case 1: return 65535.0;
    case 2: return mapped ? 4294967295.0 : 0.0;
    default: return 0.0;
  }
}

}  // namespace

std::string FormatNativeBound(float value, int dataType, const ProjectIO::SampleMapping& mapping, int channel,
                              bool shortForm) {
  const double largest = LargestStored(dataType, !mapping.IsIdentity());
  // Halves round away from zero: 0.5 of an 8-bit type gives 127.5 and so sample 128, which an
  // identity mapping shows as "128".
  const double stored = largest > 0.0 ? std::round(static_cast<double>(value) * largest) : value;
  const double source = mapping.ToSource(stored, channel);
  if (largest > 0.0 && source == std::round(source)) return std::to_string(static_cast<long long>(source));
  const float shown = static_cast<float>(source);
  return shortForm ? FormatSliderNumber(shown) : FormatSliderNumberWhole(shown);
}
