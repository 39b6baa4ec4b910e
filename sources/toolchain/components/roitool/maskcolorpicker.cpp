/*
 * Turns a hue and a cursor on the shade square into a colour and packs its bytes into a mask
 * colour. SlideHue and DragCursor each store their own input and recompute the picked colour from
 * both, so the order of the calls does not matter. The byte getters only read that stored result.
 */
#include "toolchain/components/roitool/maskcolorpicker.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace {

// 1 / 0.9: the band from 0.05 to 0.95 spans the full range.
constexpr float kPickerBandScale = 1.1111112f;
constexpr float kPickerBandStart = 0.05f;

float PickerSmoothBand(float x) {
  const float t = std::clamp((x - kPickerBandStart) * kPickerBandScale, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// One channel of the hue: a triangle wave of period 6 shifted by `phase`.
float PickerHueChannel(float hue, float phase) {
  // A hue of 1/3 with phase 4 gives t = 6, which wraps to 0, so p = 3 and green is 1.
  const float t = 6.0f * hue + phase;
  const float p = std::abs(t - 6.0f * std::floor(t / 6.0f) - 3.0f);
  return std::clamp(p - 1.0f, 0.0f, 1.0f);
}

}  // namespace

void MaskColorPicker::Reset() { *this = MaskColorPicker(); }

void MaskColorPicker::SlideHue(float hue) {
  m_hueColor = HueColor(hue);
  m_pickedColor = PickedColor(m_hueColor, m_cursor);
}

void MaskColorPicker::DragCursor(float x, float y) {
  // y is flipped: 0.5 at the top gives v = 0. Values beyond the square stay unclamped here;
  // PickerSmoothBand limits them.
  m_cursor = glm::vec2((x + 1.0f) * 0.5f, 0.5f - y);
  m_pickedColor = PickedColor(m_hueColor, m_cursor);
}

glm::ivec3 MaskColorPicker::GetPickedBytes() const {
  return glm::ivec3(glm::clamp(m_pickedColor, 0.0f, 1.0f) * 255.0f);
}

uint32_t MaskColorPicker::PackOver(uint32_t oldColor) const {
  const glm::ivec3 bytes = GetPickedBytes();
  const uint32_t packed = static_cast<uint32_t>(bytes.b) * 65536u + static_cast<uint32_t>(bytes.g) * 256u + bytes.r;
  return (oldColor & 0xFF000000u) | packed;
}

glm::vec3 MaskColorPicker::HueColor(float hue) {
  return glm::vec3(PickerHueChannel(hue, 0.0f), PickerHueChannel(hue, 4.0f), PickerHueChannel(hue, 2.0f));
}

glm::vec3 MaskColorPicker::PickedColor(const glm::vec3& hueColor, const glm::vec2& cursor) {
  const float saturation = PickerSmoothBand(cursor.x);
  const float darkness = PickerSmoothBand(cursor.y);
  // Saturation blends white towards the hue, then darkness scales the result to black.
  return ((hueColor - 1.0f) * saturation + 1.0f) * (1.0f - darkness);
}
