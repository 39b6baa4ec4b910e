#pragma once
// FontStyleList: the named text styles every text operation refers to by
// position (height in points, outline stroke and shadow in pixels).
//
// Thread: render thread, owned by the text engine.
#include <cstdint>
#include <string>
#include <vector>

struct FontStyle {
  std::string name;
  int32_t index = 0;
  int32_t height = 0;
  int32_t stroke = 0;
  // Extra cell space in pixels; only its low 8 bits are used.
  int32_t shadow = 0;
};

class FontStyleList {
 public:
  // Appends a style whose index is its position; returns that position.
  int AddFontStyle(const std::string& name, int height, int stroke, int shadow);
  // The position of the first style with exactly this name; 0 (the first
  // style) when none has it.
  int FindFontStyle(const std::string& name) const;
  // The style at `position`. A position outside the list answers the first
  // style, or a plain 12-point style while the list is empty, so that a
  // stale index draws text rather than reading past the list.
  const FontStyle& GetFontStyle(int position) const;
  size_t GetCount() const { return m_styles.size(); }

 private:
  std::vector<FontStyle> m_styles;
};
