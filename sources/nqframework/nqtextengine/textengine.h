#pragma once
// TextEngine: the process-wide service that measures, word-wraps and draws
// marked-up text (see MarkupParser) for the GUI, labels and panels. Text is
// laid out by the TextPipeline into glyph records of the GlyphAtlas, queued
// in the GlyphBatch and drawn once per frame with the text program. Sizes
// are given in points and turned into pixels with the dots per inch.
//
// Lifecycle: GetInstance may be called at any time; Init (with the GL
// context current) builds the FreeType library, the faces and everything
// drawn with them, and may be called again to start over; SetShader and
// SetDPI come before drawing; Free releases it all (with the context
// current). Operations before Init log an error and do nothing.
//
// Thread: render thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqtextengine/glyph.h"
#include "nqframework/nqtextengine/typefacefiles.h"
#include "nqframework/nqtextengine/typefacetable.h"

namespace NQ {
class Shader;
}
struct FT_LibraryRec_;
class FontStyleList;
class GlyphAtlas;
class GlyphBatch;
class TextPipeline;
class TextShaper;

class TextEngine {
 public:
  static TextEngine& GetInstance();

  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Frees what an earlier Init built, then loads the typefaces (through the
  // engine file system) and creates the style list, atlas, pipeline and
  // batch.
  void Init(const std::vector<TypefaceFiles>& typefaces);
  void Free();
  bool IsInitialised() const { return m_library != nullptr; }

  // The style's index, as every text operation takes it.
  int AddFontStyle(const std::string& name, int height, int stroke, int shadow);
  // The first style with exactly that name; 0 when none has it.
  int GetFontIndex(const std::string& name) const;

  // The program of "textShader.fs" and "textShader.vs"; not owned.
  void SetShader(NQ::Shader* shader) { m_shader = shader; }
  void SetDPI(int x, int y);
  glm::ivec2 GetDPI() const { return {m_dpiX, m_dpiY}; }
  // The render target's size in pixels; set every frame before drawing.
  void SetScreenSize(glm::ivec2 size);
  // The size last set; zero before the typefaces are loaded.
  glm::ivec2 GetScreenSize() const;

  // Lays `text` out and queues it at `position` in points. `colour` is red,
  // green, blue and alpha 0..255; `flags` the batch's alignment flags;
  // `convert` reads narrow text that is not UTF-8 as Windows-1252.
  void DrawString(const std::string& text, const glm::ivec4& colour, int styleIndex, glm::vec2 position,
                  int flags, bool convert);
  // Draws everything queued since the last Render.
  void Render();
  // The text's size in pixels (see TextMeasure); `extent`, when given,
  // receives the largest ascender - descender, `descent` the largest
  // descender (positive).
  glm::ivec2 MeasureString(const std::string& text, const glm::ivec4& colour, int styleIndex,
                           float* extent = nullptr, float* descent = nullptr);
  // The text with "<n>" line breaks so that each line fits `maxWidth`
  // pixels (see WordWrapper).
  std::string GetWordWrappedString(const std::string& text, int maxWidth, int styleIndex);

  GlyphAtlas* GetAtlas() const { return m_atlas.get(); }
  GlyphBatch* GetBatch() const { return m_batch.get(); }
  TextPipeline* GetPipeline() const { return m_pipeline.get(); }

 private:
  TextEngine();
  // False, with a logged error naming `operation`, before Init.
  bool Ready(const char* operation) const;
  const std::vector<Glyph>& Layout(const std::string& text, const glm::ivec4& colour, int styleIndex,
                                   bool convert);

  TypefaceTable m_typefaces;
  FT_LibraryRec_* m_library = nullptr;
  std::unique_ptr<TextShaper> m_shaper;
  std::unique_ptr<FontStyleList> m_styles;
  std::unique_ptr<GlyphAtlas> m_atlas;
  std::unique_ptr<TextPipeline> m_pipeline;
  std::unique_ptr<GlyphBatch> m_batch;
  int32_t m_dpiX = 72;
  int32_t m_dpiY = 72;
  NQ::Shader* m_shader = nullptr;
};
