/*
 * Draws a text into a texture of its own on the first request and serves later requests for the
 * same label from a cache. A miss goes through Render, which creates the texture, attaches it to
 * the one shared framebuffer, clears it to the background and lets the text engine draw on top.
 * Init must have set up that framebuffer first.
 */
#include "scene/labeltexturefactory.h"

#include <epoxy/gl.h>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqrender/savedtextpassstate.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqtextengine/textengine.h"

namespace {
// The render target's first size; every label brings its own texture.
constexpr int kInitialSize = 128;
// At 72 dots per inch one point is one pixel.
constexpr int kLabelDpi = 72;
// Centred both ways.
constexpr int kCentreAlignment = 0x20 | 0x04;
}  // namespace

LabelTextureFactory::LabelTextureFactory() : m_framebuffer(std::make_unique<NQ::FBO>()) {}

LabelTextureFactory::~LabelTextureFactory() = default;

void LabelTextureFactory::Init() { m_framebuffer->Init(kInitialSize, kInitialSize, false, false, true, false); }

NQ::TexturePtr LabelTextureFactory::GetLabelTexture(const std::string& text, const glm::vec4& textColour,
                                                    const glm::vec4& background, int fontIndex,
                                                    const glm::ivec2& size, bool convertToUtf8) {
  const Key key(text, textColour.r, textColour.g, textColour.b, textColour.a, background.r, background.g, background.b,
                background.a, fontIndex, size.x, size.y, convertToUtf8);
  auto found = m_cache.find(key);
  if (found != m_cache.end()) return found->second;
  NQ::TexturePtr texture = Render(text, textColour, background, fontIndex, size, convertToUtf8);
  m_cache.emplace(key, texture);
  // Keys are queued on a miss only, so the queue and the map hold the same keys, each once. The
  // 101st label evicts the first; a caller that still holds the evicted texture keeps it alive
  // through its shared pointer.
  m_recent.push_back(key);
  if (m_recent.size() > kCapacity) {
    m_cache.erase(m_recent.front());
    m_recent.pop_front();
  }
  return texture;
}

NQ::TexturePtr LabelTextureFactory::CreateTexture(const glm::ivec2& size) {
  NQ::TexturePtr texture = NQ::Texture::Create();
  texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texture has no mipmaps, and OpenGL's default minifying filter needs them: without this
  // line sampling would treat the texture as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  texture->Unbind();
  return texture;
}

NQ::TexturePtr LabelTextureFactory::Render(const std::string& text, const glm::vec4& textColour,
                                           const glm::vec4& background, int fontIndex, const glm::ivec2& size,
                                           bool convertToUtf8) {
  NQ::TexturePtr texture = CreateTexture(size);
  // An attachment without pixels leaves the framebuffer incomplete.
  if (size.x <= 0 || size.y <= 0) return texture;

  // Culling left on by an earlier draw would drop the glyphs' quads.
  const NQ::SavedTextPassState saved;
  m_framebuffer->SetColorTexture(texture);
  m_framebuffer->Bind();
  glClearColor(background.r, background.g, background.b, background.a);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Glyph edges mix with the cleared background: at alpha 0.5 a pixel gets half text colour and
  // half background.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glViewport(0, 0, size.x, size.y);
  TextEngine& engine = TextEngine::GetInstance();
  if (engine.IsInitialised()) {
    // The engine is a shared instance, so resolution and screen size are set anew for each label.
    // Before it is initialised, a label shows its background only.
    engine.SetDPI(kLabelDpi, kLabelDpi);
    engine.SetScreenSize(size);
    // The glyph batch measures the pen from the target's centre.
    engine.DrawString(text, glm::ivec4(textColour), fontIndex, glm::vec2(0.0f), kCentreAlignment, convertToUtf8);
    engine.Render();
  }
  return texture;
}
