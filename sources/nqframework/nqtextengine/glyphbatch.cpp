/*
 * Turns laid-out glyphs into quads in a client-side vertex array and draws what has collected with
 * one call. AddGlyphs walks the glyphs with an integer pen, lets AppendQuad write the corners and
 * notes where each line begins; Align then shifts those vertices, since line widths are known only
 * at the end. Screen and atlas sizes have to be set before glyphs are added, because AppendQuad
 * applies both scales at once.
 */
#include "nqframework/nqtextengine/glyphbatch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqrender/renderstats.h"

namespace {

constexpr int kBatchLineFeed = 10;
constexpr int kTab = 9;
constexpr int kQuadVertices = 4;
constexpr int kQuadIndices = 6;

int Trunc(float value) { return static_cast<int>(value); }

// Enables `slot`'s attribute and points it into the vertex array.
void PointAttribute(const NQ::Shader& shader, int slot, int components, GLenum type, const void* at) {
  const int32_t location = shader.m_standard[slot].location;
  if (location < 0) return;
  glEnableVertexAttribArray(location);
  // The type is not normalised, so colour bytes reach the shader as 0 to 255.
  glVertexAttribPointer(location, components, type, GL_FALSE, sizeof(GlyphVertex), at);
}

void DisableAttribute(const NQ::Shader& shader, int slot) {
  if (shader.m_standard[slot].location >= 0) glDisableVertexAttribArray(shader.m_standard[slot].location);
}

}  // namespace

GlyphBatch::GlyphBatch()
    : m_vertices(std::make_unique<GlyphVertex[]>(kMaxVertices)),
      m_indices(std::make_unique<uint16_t[]>(kMaxVertices / kQuadVertices * kQuadIndices)) {
  // The index pattern never changes, so it is written once: quad 1 gets 4, 5, 6, 5, 7, 6. With
  // 2048 quads the highest index is 8191, which fits 16 bits.
  for (int quad = 0; quad < kMaxVertices / kQuadVertices; ++quad) {
    const uint16_t first = static_cast<uint16_t>(quad * kQuadVertices);
    const uint16_t corners[kQuadIndices] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                            uint16_t(first + 1), uint16_t(first + 3), uint16_t(first + 2)};
    std::copy(corners, corners + kQuadIndices, m_indices.get() + quad * kQuadIndices);
  }
}

void GlyphBatch::SetAtlasSize(glm::ivec2 size) {
  m_atlasSize = size;
  m_atlasScale = glm::vec2(1.0f / static_cast<float>(size.x), 1.0f / static_cast<float>(size.y));
}

void GlyphBatch::SetScreenSize(glm::ivec2 size) {
  m_screenSize = size;
  // Both sides must be nonzero. At a width of 800 the factor is 0.0025, so x = 400 maps to 1.0,
  // the right edge, and pen positions count from the screen's centre.
  m_scale = glm::vec2(2.0f / static_cast<float>(size.x), -2.0f / static_cast<float>(size.y));
}

int GlyphBatch::CountQuads(const std::vector<Glyph>& glyphs) const {
  return static_cast<int>(std::count_if(glyphs.begin(), glyphs.end(), [](const Glyph& glyph) {
    return glyph.code != kBatchLineFeed && glyph.code != kTab;
  }));
}

void GlyphBatch::AddGlyphs(const std::vector<Glyph>& glyphs, glm::vec2 pen, int flags) {
  const int quads = CountQuads(glyphs);
  // Has to run before firstVertex and the first line are recorded, because the handler resets the
  // vertex count. With 8000 vertices queued, 50 glyphs need 200 more, and 8200 exceeds 8192.
  if (m_vertexCount + quads * kQuadVertices > kMaxVertices && m_vertexCount > 0 && m_flush) m_flush();
  const int penX = Trunc(pen.x);
  int x = penX;
  int y = Trunc(pen.y);
  const int firstVertex = m_vertexCount;
  std::vector<Line> lines{{m_vertexCount, 0}};
  float lineHeight = 0.0f;
  float height = 0.0f;
  float extent = 0.0f;
  int dropped = 0;
  for (const Glyph& glyph : glyphs) {
    // Line feeds and tabs count here too, so an empty line still moves down by its line feed's own
    // line height.
    lineHeight = std::max(lineHeight, glyph.lineHeight);
    extent = std::max(extent, glyph.ascender - glyph.descender);
    if (glyph.code == kBatchLineFeed) {
      x = penX;
      lines.push_back({m_vertexCount, 0});
      // The pen moves by whole pixels while height keeps the fraction: 14.5 adds 14 to y and 14.5
      // to height. The last line is never closed, so its height is not included.
      y += Trunc(lineHeight);
      height += lineHeight;
      lineHeight = 0.0f;
    } else if (glyph.code == kTab) {
      // The tab's advance is the spacing of the stops, counted from x = 0 rather than from the
      // pen: with 32, x = 50 moves to 64, and x = 64 stays.
      if (glyph.advanceX > 0.0f) x = Trunc(std::ceil(static_cast<float>(x) / glyph.advanceX) * glyph.advanceX);
    } else if (m_vertexCount + kQuadVertices > kMaxVertices) {
      ++dropped;
    } else {
      AppendQuad(glyph, x, y);
      x += Trunc(glyph.advanceX);
      // From the pen, which lies left of the target's centre (negative)
      // for a label on its left half.
      lines.back().width = std::max(lines.back().width, x - penX);
    }
  }
  if (dropped > 0) LOG_WARNING("The glyph batch is full: %d glyphs were not drawn", dropped);
  Align(lines, firstVertex, height, extent, flags);
}

// Takes y as the baseline, with top measured upwards from it: y = 100, top = 10 and 12 rows span
// pixels 90 to 102. The corners go top-left, top-right, bottom-left, bottom-right, the order the
// index pattern relies on.
void GlyphBatch::AppendQuad(const Glyph& glyph, int x, int y) {
  const float x0 = static_cast<float>(x + glyph.left) * m_scale.x;
  const float x1 = static_cast<float>(x + glyph.left + glyph.width) * m_scale.x;
  const float y0 = static_cast<float>(y - glyph.top) * m_scale.y;
  const float y1 = static_cast<float>(y - glyph.top + glyph.rows) * m_scale.y;
  const float s0 = static_cast<float>(glyph.atlasX) * m_atlasScale.x;
  const float s1 = static_cast<float>(glyph.atlasX + glyph.width) * m_atlasScale.x;
  const float t0 = static_cast<float>(glyph.atlasY) * m_atlasScale.y;
  const float t1 = static_cast<float>(glyph.atlasY + glyph.rows) * m_atlasScale.y;
  const GlyphVertex corners[kQuadVertices] = {
      {x0, y0, s0, t0, glyph.red, glyph.green, glyph.blue, glyph.alpha},
      {x1, y0, s1, t0, glyph.red, glyph.green, glyph.blue, glyph.alpha},
      {x0, y1, s0, t1, glyph.red, glyph.green, glyph.blue, glyph.alpha},
      {x1, y1, s1, t1, glyph.red, glyph.green, glyph.blue, glyph.alpha},
  };
  std::copy(corners, corners + kQuadVertices, m_vertices.get() + m_vertexCount);
  m_vertexCount += kQuadVertices;
  m_indexCount += kQuadIndices;
}

void GlyphBatch::Align(const std::vector<Line>& lines, int firstVertex, float height, float extent, int flags) {
  const float screenWidth = static_cast<float>(m_screenSize.x);
  const float screenHeight = static_cast<float>(m_screenSize.y);
  for (size_t line = 0; line < lines.size(); ++line) {
    // A line ends where the next begins, so an empty line yields an empty range.
    const int end = line + 1 < lines.size() ? lines[line + 1].firstVertex : m_vertexCount;
    // Clip space is 2 units wide: a 200-pixel line on an 800-pixel screen shifts by 0.5 to end at
    // the pen, or 0.25 to be centred.
    const float shift = 2.0f * static_cast<float>(lines[line].width) / screenWidth;
    float dx = 0.0f;
    if ((flags & kAlignRight) != 0)
      dx = shift;
    else if ((flags & kAlignCentre) != 0)
      dx = shift * 0.5f;
    if (dx == 0.0f) continue;
    for (int vertex = lines[line].firstVertex; vertex < end; ++vertex) m_vertices[vertex].x -= dx;
  }
  // Dividing by the screen height without the factor 2 moves the text by half the pixel amount. A
  // single line has height 0, so with extent 16 on a 600-pixel screen kAlignBottom adds -16/600,
  // which is 8 pixels down.
  float dy = 0.0f;
  if ((flags & kAlignBottom) != 0)
    dy = (height - extent) / screenHeight;
  else if ((flags & kAlignMiddle) != 0)
    dy = (height - extent * 0.5f) / screenHeight;
  if (dy == 0.0f) return;
  for (int vertex = firstVertex; vertex < m_vertexCount; ++vertex) m_vertices[vertex].y += dy;
}

void GlyphBatch::Draw(const NQ::Shader& shader) {
  const int32_t texture = shader.m_standard[NQ::Shader::U_TEXTURE].location;
  if (texture >= 0) glUniform1i(texture, 0);
  // With a buffer bound, GL would read the client pointers below as offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const char* base = reinterpret_cast<const char*>(m_vertices.get());
  PointAttribute(shader, NQ::Shader::A_POS, 2, GL_FLOAT, base + offsetof(GlyphVertex, x));
  PointAttribute(shader, NQ::Shader::A_UV, 2, GL_FLOAT, base + offsetof(GlyphVertex, u));
  PointAttribute(shader, NQ::Shader::A_COLOR, 4, GL_UNSIGNED_BYTE, base + offsetof(GlyphVertex, red));
  glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_SHORT, m_indices.get());
  // Left enabled, these arrays would keep pointing into this batch's memory during later draws.
  for (int slot : {NQ::Shader::A_POS, NQ::Shader::A_UV, NQ::Shader::A_COLOR}) DisableAttribute(shader, slot);
  RenderStats::GetInstance().AddDrawCall();
  RenderStats::GetInstance().AddTriangles(m_indexCount / 3);
  Clear();
}

void GlyphBatch::Clear() {
  // Resetting the counts is enough: vertices are overwritten by the next quads and the indices
  // stay as built.
  m_vertexCount = 0;
  m_indexCount = 0;
}
