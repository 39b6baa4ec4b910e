#pragma once
// GlyphBatch: collects the textured quads of all text drawn in a frame and
// draws them with one indexed draw call from client memory. Glyph records
// (see Glyph) are queued at a pen position in pixels with alignment flags;
// each becomes four vertices in clip-space units (pixel offsets scaled by
// 2 / screen size, y pointing down in pixels and up in clip space, no
// origin shift). Code 10 breaks the line, code 9 moves to the next tab stop.
//
// Alignment flags, per AddGlyphs call:
//   kAlignRight  (0x10) each line ends at the pen;   else
//   kAlignCentre (0x20) each line is centred on the pen;
//   kAlignBottom (0x01) y += (closed lines' height - extent) / screen height;
//   else kAlignMiddle (0x04) the same with half the extent.
//
// The batch holds kMaxVertices vertices. A call whose quads do not fit in
// what is left first flushes the batch through the flush handler (the text
// engine draws it); quads that still do not fit are dropped and logged.
//
// Thread: render thread; Draw with the GL context current, the text
// program in use and the atlas bound to unit 0.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "nqframework/nqtextengine/glyph.h"

namespace NQ {
class Shader;
}

struct GlyphVertex {
  float x = 0.0f;
  float y = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
};
static_assert(sizeof(GlyphVertex) == 20, "the vertex layout the text program reads");

class GlyphBatch {
 public:
  static constexpr int kMaxVertices = 8192;
  static constexpr int kAlignBottom = 0x01;
  static constexpr int kAlignMiddle = 0x04;
  static constexpr int kAlignRight = 0x10;
  static constexpr int kAlignCentre = 0x20;

  GlyphBatch();

  void SetAtlasSize(glm::ivec2 size);
  void SetScreenSize(glm::ivec2 size);
  glm::ivec2 GetScreenSize() const { return m_screenSize; }
  // Called when a call's quads do not fit; it must empty the batch (Draw).
  void SetFlush(std::function<void()> flush) { m_flush = std::move(flush); }

  void AddGlyphs(const std::vector<Glyph>& glyphs, glm::vec2 pen, int flags);
  // Draws the queued quads with `shader` (its u_texture set to unit 0) and
  // empties the batch; counts one draw call in the render statistics.
  void Draw(const NQ::Shader& shader);
  // Drops everything queued.
  void Clear();

  int GetVertexCount() const { return m_vertexCount; }
  int GetIndexCount() const { return m_indexCount; }
  const GlyphVertex* GetVertices() const { return m_vertices.get(); }

 private:
  struct Line {
    int firstVertex;
    int width;
  };

  void AppendQuad(const Glyph& glyph, int x, int y);
  void Align(const std::vector<Line>& lines, int firstVertex, float height, float extent, int flags);
  int CountQuads(const std::vector<Glyph>& glyphs) const;

  std::unique_ptr<GlyphVertex[]> m_vertices;
  std::unique_ptr<uint16_t[]> m_indices;
  int m_vertexCount = 0;
  int m_indexCount = 0;
  glm::vec2 m_scale{0.0f};
  glm::vec2 m_atlasScale{0.0f};
  glm::ivec2 m_screenSize{0};
  glm::ivec2 m_atlasSize{0};
  std::function<void()> m_flush;
};
