#pragma once
// TextOverlay: the application's fixed-cell text layer drawn over the view:
// a 16 x 16 grid of 8 x 16 glyphs in one texture, one small program and a
// unit quad, with a text and a background colour chosen from a sixteen-entry
// palette (eight normal, eight bright). The application object builds it in
// Init and deletes it in Free.
//
// Thread: render thread, with the GL context that built it current for
// construction and destruction.
#include <cstdint>
#include <memory>

#include <glm/vec4.hpp>

class TextOverlay;

// The colour choice of a TextOverlay as its callers see it.
class TextOverlayColors {
 public:
  explicit TextOverlayColors(TextOverlay* overlay) : m_overlay(overlay) {}
  virtual ~TextOverlayColors() = default;
  // `which` 0 text, 1 background; `index` 0 to 7 in the palette half that
  // `bright` picks. Forwards to TextOverlay::SetColor.
  virtual void SetColor(int which, bool bright, int index);
  // Writes the recorded index of colour `which` (left alone for other
  // values of `which`) and the recorded bright flag; returns the flag.
  virtual bool GetColor(int which, bool& bright, int& index);

 private:
  TextOverlay* m_overlay;
};

class TextOverlay {
 public:
  // Glyph cells and the texture they fill.
  static constexpr int kGlyphWidth = 8;
  static constexpr int kGlyphHeight = 16;
  static constexpr int kTextureWidth = 16 * kGlyphWidth;
  static constexpr int kTextureHeight = 16 * kGlyphHeight;

  // Builds the font texture, the program and the quad, then picks light
  // grey text on black. Shader failures leave the program unusable and are
  // not reported.
  TextOverlay();
  // Deletes the quad, the program, both shaders and the texture.
  ~TextOverlay();
  TextOverlay(const TextOverlay&) = delete;
  TextOverlay& operator=(const TextOverlay&) = delete;

  // `which` 0 sets the text colour, 1 the background colour, to palette
  // entry `index` (0 to 7) of the bright or normal half; alpha is kept.
  // Recording keeps the last call only: the colour not named goes back to
  // its start index (text 7, background 0). Any other `which` or an index
  // outside 0 to 7 changes nothing.
  void SetColor(int which, int index, bool bright);

  TextOverlayColors* GetColors() { return m_colors.get(); }
  const glm::vec4& GetTextColor() const { return m_textColor; }
  const glm::vec4& GetBackgroundColor() const { return m_backgroundColor; }
  uint32_t GetFontTexture() const { return m_fontTexture; }
  uint32_t GetProgram() const { return m_program; }
  uint32_t GetQuadBuffer() const { return m_quadBuffer; }

  // One byte per pixel row of each of the 256 glyphs, bit 0 the leftmost
  // pixel: the printable ASCII characters, the rest blank.
  static const uint8_t* GlyphRows();

 private:
  friend class TextOverlayColors;

  void CreateFontTexture();
  void CreateProgram();
  void CreateQuad();

  uint32_t m_fontTexture = 0;
  uint32_t m_vertexShader = 0;
  uint32_t m_fragmentShader = 0;
  uint32_t m_program = 0;
  int32_t m_textLocation = -1;
  int32_t m_posOffsetLocation = -1;
  int32_t m_textOffsetLocation = -1;
  int32_t m_textColorLocation = -1;
  int32_t m_backgroundColorLocation = -1;
  uint32_t m_quadBuffer = 0;
  glm::vec4 m_textColor{0.0f, 0.0f, 0.0f, 1.0f};
  glm::vec4 m_backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  std::unique_ptr<TextOverlayColors> m_colors;
  int32_t m_textIndex = 7;
  int32_t m_backgroundIndex = 0;
  int32_t m_bright = 0;
};
