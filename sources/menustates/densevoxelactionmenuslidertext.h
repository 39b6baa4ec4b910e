#pragma once
// The value texts of the action menu's slider panel: a slider's effective
// value printed with "%.3f " and cut to five characters (0.25 reads
// "0.250", 12.3456 reads "12.34"), and the bound of a double slider in the
// volume's own intensities (0..255 or 0..65535) for 8- and 16-bit data.
#include <string>

#include "foundation/voxels/renderschemes/renderslider.h"

std::string FormatSliderValue(const FloatSlider& slider);
std::string FormatVec2SliderValue(const Vec2Slider& slider, int component);
std::string FormatVec3SliderValue(const Vec3Slider& slider, int component);
// "%.3f " cut to five characters.
std::string FormatSliderNumber(float value);
// "%.3f " whole, the trailing blank kept.
std::string FormatSliderNumberWhole(float value);
// For data types 0 (8-bit) and 1 (16-bit) the nearest native integer of
// `value`; otherwise the whole "%.3f " text, or the five-character one
// when `shortForm`.
std::string FormatNativeBound(float value, int dataType, bool shortForm);
