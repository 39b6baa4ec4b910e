#pragma once
// The value texts of the action menu's slider panel: a slider's effective
// value printed with "%.3f " and cut to five characters (0.25 reads
// "0.250", 12.3456 reads "12.34"), and the bound of a double slider in the
// source's intensities (0..255 or 0..65535 for unsigned 8- and 16-bit data,
// -32768..32767 for signed 16-bit data, Hounsfield units for a CT).
#include <string>

#include "foundation/voxels/renderschemes/renderslider.h"
#include "projectfileio/samplemapping.h"

std::string FormatSliderValue(const FloatSlider& slider);
std::string FormatVec2SliderValue(const Vec2Slider& slider, int component);
std::string FormatVec3SliderValue(const Vec3Slider& slider, int component);
// "%.3f " cut to five characters.
std::string FormatSliderNumber(float value);
// "%.3f " whole, the trailing blank kept.
std::string FormatSliderNumberWhole(float value);
// `value` is a bound on 0 to 1. For data types 0 (8-bit) and 1 (16-bit),
// and 2 (32-bit) when `mapping` is not the identity, the nearest stored
// integer, mapped to the source's value of `channel`: an integer when that
// is one. Otherwise (float samples, and 32-bit ones kept as they are) the
// mapped value. Numbers that are not integers read as the whole "%.3f "
// text, or the five-character one when `shortForm`.
std::string FormatNativeBound(float value, int dataType, const ProjectIO::SampleMapping& mapping, int channel,
                              bool shortForm);
