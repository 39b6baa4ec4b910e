#pragma once
// Label: one text drawn through the text engine at the element's place
// (the GUI files' class "Label"); it takes no cursor input and draws no
// quad of its own. The flags are the text engine's placement flags, and
// the pen is the point of the element's box they name (PenPoints), so the
// text sits inside the box as they say.
//
// The text is queued with TextEngine::DrawString and appears when the
// text engine renders; the text engine must be initialised.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include <glm/vec4.hpp>

#include "nqframework/nqgui/guielement.h"

class TextEngine;

class Label : public GUIElement {
 public:
  // Placement flags as the GUI files name them.
  static constexpr int kTop = 1;
  static constexpr int kBottom = 2;
  static constexpr int kVCentre = 4;
  static constexpr int kLeft = 8;
  static constexpr int kRight = 16;
  static constexpr int kHCentre = 32;

  Label() = default;

  void Draw(const glm::mat4& viewProjection, bool withChildren) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;

  void SetText(const std::string& text) { m_text = text; }
  const std::string& GetText() const { return m_text; }
  // -1: the text engine's first style.
  void SetFontIndex(int fontIndex) { m_fontIndex = fontIndex; }
  int GetFontIndex() const { return m_fontIndex; }
  // Red, green, blue, alpha 0..255.
  void SetColour(const glm::ivec4& colour) { m_colour = colour; }
  const glm::ivec4& GetColour() const { return m_colour; }
  void SetFlags(int flags) { m_flags = flags; }
  int GetFlags() const { return m_flags; }
  // Narrow text that is not UTF-8 is read as Windows-1252.
  void SetConvert(bool convert) { m_convert = convert; }

  // The pen in points, measured from the centre of the target with y
  // growing downwards, as the text engine takes it: on the box's right
  // edge for kRight, its centre line for kHCentre, else its left edge; on
  // its top for kTop, its middle for kVCentre, else its bottom (where the
  // baseline goes). Draw drops a kTop text's pen so that the text hangs
  // inside the box.
  glm::vec2 PenPoints() const;

 protected:
  Label(const Label& other) = default;

 private:
  // How far below the top edge a kTop text's pen goes, in points.
  float TopDropPoints(TextEngine& text, int styleIndex) const;

  std::string m_text;
  int m_fontIndex = -1;
  bool m_convert = true;
  glm::ivec4 m_colour{255, 255, 255, 255};
  int m_flags = 0;
};
