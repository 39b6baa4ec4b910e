/*
 * Ties the text classes together behind one process-wide engine: text goes through the pipeline to
 * glyph records, which are either measured at once or queued in the batch until Render draws them
 * with the atlas texture. Init builds the parts in the order they depend on each other, and the
 * library pointer doubles as the mark that they exist. The DPI and the shader survive Free, so a
 * second Init keeps both.
 */
#include "nqframework/nqtextengine/textengine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtextengine/fontstylelist.h"
#include "nqframework/nqtextengine/glyphatlas.h"
#include "nqframework/nqtextengine/glyphbatch.h"
#include "nqframework/nqtextengine/textmeasure.h"
#include "nqframework/nqtextengine/textpipeline.h"
#include "nqframework/nqtextengine/textshaper.h"
#include "nqframework/nqtextengine/wordwrapper.h"

namespace {

// Points to pixels: one point is 1/72 inch.
constexpr float kInchesPerPoint = 0.013888889f;

}  // namespace

TextEngine& TextEngine::GetInstance() {
  static TextEngine engine;
  return engine;
}

TextEngine::TextEngine() = default;

// At process exit there may be no GL context left: the atlas texture is
// left to the context's end (see NQ::Texture), the FreeType memory freed.
TextEngine::~TextEngine() { Free(); }

void TextEngine::Init(const std::vector<TypefaceFiles>& typefaces) {
  Free();
  if (FT_Init_FreeType(&m_library) != 0) {
    LOG_ERROR("The text engine could not start FreeType");
    m_library = nullptr;
    return;
  }
  m_typefaces.LoadTypefaces(m_library, typefaces);
  m_shaper = std::make_unique<TextShaper>(m_typefaces);
  m_styles = std::make_unique<FontStyleList>();
  m_atlas = std::make_unique<GlyphAtlas>(m_library);
  m_atlas->SetDPI(m_dpiX, m_dpiY);
  // The pipeline keeps references to these four objects, so they are built before it and must
  // outlive it.
  m_pipeline = std::make_unique<TextPipeline>(*m_shaper, *m_atlas, m_typefaces, *m_styles);
  m_batch = std::make_unique<GlyphBatch>();
  m_batch->SetAtlasSize(m_atlas->GetSize());
  m_batch->SetFlush([this] { Render(); });
}

void TextEngine::Free() {
  m_batch.reset();
  m_pipeline.reset();
  m_atlas.reset();
  m_styles.reset();
  m_shaper.reset();
  // FreeType destroys its remaining faces along with the library, so the table gives up its faces
  // first; afterwards its pointers would dangle.
  m_typefaces.Clear();
  if (m_library != nullptr) FT_Done_FreeType(m_library);
  m_library = nullptr;
}

bool TextEngine::Ready(const char* operation) const {
  if (IsInitialised()) return true;
  LOG_ERROR("TextEngine::%s called before TextEngine::Init", operation);
  return false;
}

int TextEngine::AddFontStyle(const std::string& name, int height, int stroke, int shadow) {
  if (!Ready("AddFontStyle")) return 0;
  return m_styles->AddFontStyle(name, height, stroke, shadow);
}

int TextEngine::GetFontIndex(const std::string& name) const {
  return m_styles != nullptr ? m_styles->FindFontStyle(name) : 0;
}

void TextEngine::SetDPI(int x, int y) {
  // Stored even before Init, which hands these values to the new atlas.
  m_dpiX = x;
  m_dpiY = y;
  if (m_atlas != nullptr) m_atlas->SetDPI(x, y);
}

void TextEngine::SetScreenSize(glm::ivec2 size) {
  if (m_batch != nullptr) m_batch->SetScreenSize(size);
}

glm::ivec2 TextEngine::GetScreenSize() const { return m_batch != nullptr ? m_batch->GetScreenSize() : glm::ivec2(0); }

const std::vector<Glyph>& TextEngine::Layout(const std::string& text, const glm::ivec4& colour, int styleIndex,
                                             bool convert) {
  // Runs before the pipeline compares atlas generations, so a generation changed here drops the
  // cached layouts within this same call.
  m_atlas->FollowContext();
  return m_pipeline->Layout(text, {colour.r, colour.g, colour.b, colour.a}, styleIndex, m_dpiX, m_dpiY, convert,
                            false, false);
}

void TextEngine::DrawString(const std::string& text, const glm::ivec4& colour, int styleIndex, glm::vec2 position,
                            int flags, bool convert) {
  if (!Ready("DrawString")) return;
  const std::vector<Glyph>& glyphs = Layout(text, colour, styleIndex, convert);
  // At 96 dots per inch, 36 points become 36 * 0.013888889 * 96 = 48 pixels; at 72 a point is one
  // pixel.
  const glm::vec2 pixels(position.x * kInchesPerPoint * static_cast<float>(m_dpiX),
                         position.y * kInchesPerPoint * static_cast<float>(m_dpiY));
  m_batch->AddGlyphs(glyphs, pixels, flags);
}

void TextEngine::Render() {
  if (!Ready("Render")) return;
  if (m_shader == nullptr) {
    LOG_ERROR("TextEngine::Render has no text program; the queued text is dropped");
    // Clearing keeps undrawn glyphs from piling up from frame to frame.
    m_batch->Clear();
    return;
  }
  m_shader->Use();
  m_atlas->GetTexture()->Bind(0);
  m_batch->Draw(*m_shader);
  m_atlas->GetTexture()->Unbind();
}

glm::ivec2 TextEngine::MeasureString(const std::string& text, const glm::ivec4& colour, int styleIndex,
                                     float* extent, float* descent) {
  if (!Ready("MeasureString")) return glm::ivec2(0);
  // Colour and conversion belong to the cached inputs: a later DrawString reuses this layout only
  // with the same colour and with convert true.
  const TextMeasure::Result result = TextMeasure::Measure(Layout(text, colour, styleIndex, true));
  if (extent != nullptr) *extent = result.extent;
  if (descent != nullptr) *descent = result.descent;
  return result.size;
}

std::string TextEngine::GetWordWrappedString(const std::string& text, int maxWidth, int styleIndex) {
  if (!Ready("GetWordWrappedString")) return "";
  // The padded width is what gets compared with maxWidth: a line of 100 pixels measures 105 and
  // needs at least that much room. Colour plays no part in the size, so zero serves.
  const WordWrapper wrapper(
      [this, styleIndex](const std::string& visible) { return MeasureString(visible, glm::ivec4(0), styleIndex).x; });
  return wrapper.Wrap(text, maxWidth);
}
