#pragma once
// LabelTextureFactory: renders a text once into an RGBA texture and keeps
// it, so that labels, warnings and notices can be drawn as textured quads
// every frame for the price of a lookup. The cache holds the 100 labels
// made last (first in, first out: asking for a label does not keep it).
//
// A label is cached under everything that shapes its pixels (text,
// colours, font, size and the conversion flag), so the same text asked in
// another style is rendered anew rather than served in the first style.
//
// Core owns one; the HUD's scale bar owns another. Init before the first
// request. Thread: render thread, GL context current. Rendering a label
// binds framebuffer 0 afterwards, leaves blending on, depth testing off
// and the viewport at the label's size: ask outside a render pass.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace NQ {
class FBO;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;
}  // namespace NQ

class LabelTextureFactory {
 public:
  static constexpr size_t kCapacity = 100;

  LabelTextureFactory();
  ~LabelTextureFactory();
  LabelTextureFactory(const LabelTextureFactory&) = delete;
  LabelTextureFactory& operator=(const LabelTextureFactory&) = delete;

  void Init();
  // `textColour` per component 0..255, `background` 0..1; `size` in
  // pixels (usually the measured text plus a margin). The text is centred.
  // `convertToUtf8` reads narrow text that is not UTF-8 in the local code
  // page. A zero size gives a texture without pixels.
  NQ::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4& textColour, const glm::vec4& background,
                                 int fontIndex, const glm::ivec2& size, bool convertToUtf8);
  size_t GetCachedCount() const { return m_cache.size(); }
  // An RGBA8 texture of `size` pixels without content, clamped to its edges
  // and filtered linearly: the target every label picture is drawn into.
  static NQ::TexturePtr CreateTexture(const glm::ivec2& size);

 private:
  using Key = std::tuple<std::string, float, float, float, float, float, float, float, float, int, int, int, bool>;

  NQ::TexturePtr Render(const std::string& text, const glm::vec4& textColour, const glm::vec4& background,
                        int fontIndex, const glm::ivec2& size, bool convertToUtf8);

  std::map<Key, NQ::TexturePtr> m_cache;
  // Keys in the order they were rendered; the front is evicted first.
  std::deque<Key> m_recent;
  std::unique_ptr<NQ::FBO> m_framebuffer;
};
