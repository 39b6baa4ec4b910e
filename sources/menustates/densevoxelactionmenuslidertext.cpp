#include "menustates/densevoxelactionmenuslidertext.h"

#include <cmath>
#include <cstdio>

std::string FormatSliderNumberWhole(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f ", static_cast<double>(value));
  return text;
}

std::string FormatSliderNumber(float value) { return FormatSliderNumberWhole(value).substr(0, 5); }

std::string FormatSliderValue(const FloatSlider& slider) { return FormatSliderNumber(slider.GetValue()); }

std::string FormatVec2SliderValue(const Vec2Slider& slider, int component) {
  return FormatSliderNumber(slider.GetValue()[component]);
}

std::string FormatVec3SliderValue(const Vec3Slider& slider, int component) {
  return FormatSliderNumber(slider.GetValue()[component]);
}

std::string FormatNativeBound(float value, int dataType, bool shortForm) {
  if (dataType == 0 || dataType == 1) {
    const double scale = std::pow(2.0, 8.0 * (dataType + 1)) - 1.0;
    return std::to_string(static_cast<long long>(std::round(static_cast<double>(value) * scale)));
  }
  return shortForm ? FormatSliderNumber(value) : FormatSliderNumberWhole(value);
}
