#pragma once
// LabelPicturePass: renders a label text once, off screen, into a texture
// through the GUI layout "labelTemplate.xml" (elements "Text",
// "InnerCircle" and "OuterCircle").
//
// The text's "<n>" become line breaks and its carriage returns go; it is
// word-wrapped to 400 pixels in the font "Large" at 72 dots per inch and
// drawn light grey (E1E0E0) with the layout's conversion of narrow text
// switched on. A picture of a text measuring w x h pixels is
// min(w, 400) + 40 wide and 2 h + 60 high, cleared to transparent black.
// Leader pictures hide both circles.
//
// The pass restores the framebuffer binding, viewport, clear colour,
// blending and face culling it changes; it leaves the text engine at 72
// dots per inch and the picture's size.
//
// Without a current GL context, a loaded template or an initialised text
// engine (a host without a display) every picture is empty: no texture,
// size (0, 0).
//
// Thread: the frame thread, GL context current.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class GUIElement;
namespace NQ {
class FBO;
}

struct LabelPicture {
  NQ::TexturePtr texture;
  glm::ivec2 size{0};
};

class LabelPicturePass {
 public:
  static constexpr int kWrapWidth = 400;
  // The text engine's resolution while a picture is measured and drawn.
  static constexpr int kTextDpi = 72;

  LabelPicturePass();
  ~LabelPicturePass();
  LabelPicturePass(const LabelPicturePass&) = delete;
  LabelPicturePass& operator=(const LabelPicturePass&) = delete;

  LabelPicture Render(const std::string& text, bool leader);

  // "<n>" to line feeds, carriage returns removed.
  static std::string PrepareText(const std::string& text);
  // The picture size of a wrapped text measuring `measured` pixels.
  static glm::ivec2 PictureSize(const glm::ivec2& measured);

 private:
  bool CanRender() const;
  std::unique_ptr<GUIElement> MakeLayout(const std::string& text, int fontIndex, bool leader) const;
  void DrawLayout(GUIElement& layout, const glm::ivec2& size);

  std::unique_ptr<GUIElement> m_template;
  std::unique_ptr<NQ::FBO> m_framebuffer;
};
