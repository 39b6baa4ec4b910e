#pragma once
// MaskColorPicker: the colour model of the mask colour picker prompt. The
// user picks a hue on a slider (0 red, 1/3 green, 2/3 blue, 1 red again)
// and then a shade on a square whose cursor (u, v) runs from white (u at
// or below 0.05) to the pure hue (u at or above 0.95) and from that
// towards black (v from 0.05 to 0.95); both bands are eased with a
// smoothstep. The picked colour is packed into the mask colour layout:
// red bits 0-7, green 8-15, blue 16-23, the top byte (the hidden flag in
// bit 31) kept from the old colour.
//
// A plain value: the prompt keeps one for the whole run and resets it each
// time the picker opens. Thread: any.
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class MaskColorPicker {
 public:
  // The state a freshly opened picker shows: pure red, the cursor at the
  // square's top right corner.
  void Reset();
  // A hue slider position; the picked colour follows.
  void SlideHue(float hue);
  // A drag on the square at (x, y) in the page's coordinates (x from -1 to
  // 1 left to right, y from 0.5 at the top to -0.5 at the bottom).
  void DragCursor(float x, float y);

  const glm::vec3& GetHueColor() const { return m_hueColor; }
  const glm::vec3& GetPickedColor() const { return m_pickedColor; }
  const glm::vec2& GetCursor() const { return m_cursor; }
  // The picked colour's channels times 255, truncated (0 to 255).
  glm::ivec3 GetPickedBytes() const;
  // The picked colour packed over `oldColor`'s top byte.
  uint32_t PackOver(uint32_t oldColor) const;

  // The fully saturated, fully bright colour of `hue`.
  static glm::vec3 HueColor(float hue);
  // The colour of `hueColor` at cursor (u, v) of the square.
  static glm::vec3 PickedColor(const glm::vec3& hueColor, const glm::vec2& cursor);

 private:
  glm::vec3 m_hueColor{1.0f, 0.0f, 0.0f};
  glm::vec3 m_pickedColor{1.0f, 0.0f, 0.0f};
  glm::vec2 m_cursor{1.0f, 0.0f};
};
