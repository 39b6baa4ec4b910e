/*
 * Turns a glyph request into a cached metrics record plus pixels in a shared texture. GetGlyph
 * looks up the key and on a miss calls Rasterise, which loads and optionally strokes the glyph
 * with FreeType and passes the coverage bitmaps to PlaceGlyph. That composes both channels in the
 * staging buffer, asks the packer for a position and calls Upload. Packer, cache and texture have
 * to agree, so a packer restart goes through Empty before the new cell is uploaded.
 */
#include "nqframework/nqtextengine/glyphatlas.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/fontstylelist.h"
#include "nqframework/nqtextengine/typefacetable.h"

// An 8-bit coverage bitmap of a rendered FreeType glyph.
struct GlyphAtlas::Bitmap {
  int width = 0;
  int rows = 0;
  int pitch = 0;
  int left = 0;
  int top = 0;
  // Points into the FreeType glyph's own buffer, so a Bitmap must not outlive that glyph.
  const uint8_t* pixels = nullptr;

  uint8_t At(int x, int y) const { return pixels[y * pitch + x]; }
};

namespace {

// Renders `glyph` to a coverage bitmap when it is not one yet; false when
// FreeType fails.
bool RenderToBitmap(FT_Glyph& glyph) {
  if (glyph->format == FT_GLYPH_FORMAT_BITMAP) return true;
  // The final 1 makes FreeType destroy the unrendered glyph and replace the handle on success; on
  // failure the handle is untouched, so the caller releases it either way.
  return FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
}

// The 26.6 metrics of the face size and the slot in pixels.
void FillMetrics(const FT_Face face, Glyph& record) {
  // Valid only after the size is set and the glyph loaded into the slot; a stored 832 becomes 13.0
  // pixels.
  record.advanceX = static_cast<float>(face->glyph->advance.x) / 64.0f;
  record.advanceY = static_cast<float>(face->glyph->advance.y) / 64.0f;
  record.lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f;
  record.ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  record.descender = static_cast<float>(face->size->metrics.descender) / 64.0f;
}

// Half the difference, to the nearest integer with halves away from zero.
int CentreOffset(int outer, int inner) { return static_cast<int>(std::lround((outer - inner) * 0.5)); }

}  // namespace

GlyphAtlas::GlyphAtlas(FT_Library library) {
  FT_Stroker_New(library, &m_stroker);
  m_texture = NQ::Texture::Create();
  SetSampling();
  ClearTexture();
}

void GlyphAtlas::SetSampling() {
  m_texture->Bind(0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  m_texture->Unbind();
}

void GlyphAtlas::FollowContext() {
  if (m_texture->IsOfCurrentContext()) return;
  // A new texture object starts with default filters and no storage: SetSampling restores the
  // first, Empty supplies the second. The packer is reset by hand because Empty does not touch it.
  m_texture->Renew();
  SetSampling();
  m_packer = GlyphPacker();
  Empty();
}

GlyphAtlas::~GlyphAtlas() {
  if (m_stroker != nullptr) FT_Stroker_Done(m_stroker);
}

void GlyphAtlas::SetDPI(int x, int y) {
  m_dpiX = x;
  m_dpiY = y;
}

void GlyphAtlas::ClearTexture() {
  const std::vector<uint8_t> zeros(static_cast<size_t>(kSize) * kSize * 2, 0);
  // Unpack alignment is context-wide state, so the old value is read here and put back after the
  // upload.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  m_texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, kSize, kSize, 0, GL_RG, GL_UNSIGNED_BYTE, zeros.data());
  m_texture->Unbind();
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// Leaves the packer alone: on both paths here it has already started again, by its own restart or
// by FollowContext.
void GlyphAtlas::Empty() {
  m_cache.clear();
  ClearTexture();
  ++m_generation;
}

const Glyph* GlyphAtlas::GetGlyph(const FontStyleList& styles, const TypefaceTable& typefaces,
                                  uint32_t glyphIndex, int faceSlot, int styleIndex) {
  const Key key{faceSlot, styleIndex, glyphIndex, m_dpiX, m_dpiY};
  const auto found = m_cache.find(key);
  if (found != m_cache.end()) return &found->second;
  // Rasterising may empty the atlas (and the cache) to make room.
  const Glyph record = Rasterise(styles, typefaces, glyphIndex, faceSlot, styleIndex);
  // Inserted only after Rasterise returns, since an insertion before it could be wiped by Empty.
  // Map nodes do not move, so later insertions leave earlier pointers valid.
  return &m_cache.emplace(key, record).first->second;
}

Glyph GlyphAtlas::Rasterise(const FontStyleList& styles, const TypefaceTable& typefaces, uint32_t glyphIndex,
                            int faceSlot, int styleIndex) {
  Glyph record;
  const FT_Face face = typefaces.GetFace(faceSlot);
  const FontStyle& style = styles.GetFontStyle(styleIndex);
  if (face == nullptr) return record;
  // The height is in 1/64 points and a width of 0 means the same as the height: 12 points is 768,
  // which is 12 pixels at 72 DPI and 24 at 144.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(style.height) * 64, m_dpiX, m_dpiY);
  // Embedded bitmaps are refused because the stroker needs a vector outline.
  if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP) != 0) return record;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(face->glyph, &glyph) != 0) return record;
  // Filled before rendering, so a glyph that cannot be rendered still advances the pen.
  FillMetrics(face, record);

  FT_Glyph outline = nullptr;
  // The stroke works on a copy because the plain glyph is still needed for channel G. The radius
  // is in 1/64 pixels, so a stroke of 2 is passed as 128 and widens each side by about 2 pixels.
  // If stroking or rendering fails, the glyph is placed without an outline.
  if (style.stroke > 0 && FT_Glyph_Copy(glyph, &outline) == 0) {
    FT_Stroker_Set(m_stroker, static_cast<FT_Fixed>(style.stroke) * 64, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    if (FT_Glyph_StrokeBorder(&outline, m_stroker, 0, 1) != 0 || !RenderToBitmap(outline)) {
      FT_Done_Glyph(outline);
      outline = nullptr;
    }
  }
  if (RenderToBitmap(glyph)) {
    const auto toBitmap = [](FT_Glyph rendered) {
      const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(rendered);
      const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
      return Bitmap{static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), bitmap.pitch,
                    bitmapGlyph->left, bitmapGlyph->top, bitmap.buffer};
    };
    const Bitmap stroked = outline != nullptr ? toBitmap(outline) : Bitmap{};
    PlaceGlyph(record, toBitmap(glyph), outline != nullptr ? &stroked : nullptr, style.shadow & 0xFF);
  }
  // Released only after PlaceGlyph has copied the pixels the bitmaps point to.
  if (outline != nullptr) FT_Done_Glyph(outline);
  FT_Done_Glyph(glyph);
  return record;
}

void GlyphAtlas::PlaceGlyph(Glyph& record, const Bitmap& glyph, const Bitmap* stroked, int shadow) {
  int cellWidth = glyph.width;
  int cellRows = glyph.rows;
  int offsetX = 0;
  int offsetY = 0;
  // An outline sets the cell size and the shadow is then ignored: a 14 x 16 outline around a 10 x
  // 12 glyph gives offsets (2, 2). Without one, shadow 4 enlarges a 10 x 12 glyph's cell to 12 x
  // 16.
  if (stroked != nullptr) {
    cellWidth = stroked->width;
    cellRows = stroked->rows;
    offsetX = CentreOffset(stroked->width, glyph.width);
    offsetY = CentreOffset(stroked->rows, glyph.rows);
  } else if (shadow > 0) {
    cellWidth += shadow / 2;
    cellRows += shadow;
  }
  record.left = static_cast<int16_t>(std::clamp(glyph.left, -32768, 32767));
  record.top = static_cast<int16_t>(std::clamp(glyph.top, -32768, 32767));
  // Tested before the packer is asked, so an oversized glyph takes no atlas space; the record's
  // 8-bit sizes could not hold it.
  if (cellWidth > kMaxCell || cellRows > kMaxCell) {
    LOG_ERROR("Glyph cell of %d x %d pixels does not fit the atlas record; it is drawn empty", cellWidth,
              cellRows);
    return;
  }
  m_staging.assign(static_cast<size_t>(cellWidth) * cellRows * 2, 0);
  const auto put = [&](int x, int y, int channel, uint8_t value) {
    // Cuts off whatever part of a glyph overhangs a smaller outline cell, where the offsets are
    // negative.
    if (x < 0 || y < 0 || x >= cellWidth || y >= cellRows) return;
    m_staging[(static_cast<size_t>(y) * cellWidth + x) * 2 + channel] = value;
  };
  for (int y = 0; y < glyph.rows; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      put(x + offsetX, y + offsetY, 1, glyph.At(x, y));
      if (stroked == nullptr) put(x, y, 0, glyph.At(x, y));
    }
  }
  if (stroked != nullptr) {
    for (int y = 0; y < stroked->rows; ++y) {
      for (int x = 0; x < stroked->width; ++x) put(x, y, 0, stroked->At(x, y));
    }
    record.strokeWidth = static_cast<uint8_t>(stroked->width);
    record.strokeRows = static_cast<uint8_t>(stroked->rows);
  }
  record.width = static_cast<uint8_t>(cellWidth);
  record.rows = static_cast<uint8_t>(cellRows);
  const GlyphPacker::Placement placement = m_packer.Place(cellWidth, cellRows);
  // Must precede Upload, or the clearing would erase the new cell as well.
  if (placement.restarted) Empty();
  record.atlasX = placement.x;
  record.atlasY = placement.y;
  Upload(record);
}

void GlyphAtlas::Upload(const Glyph& record) {
  if (record.width == 0 || record.rows == 0) return;
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  m_texture->Bind(0);
  // Rows are tightly packed: a cell 5 pixels wide has 10 bytes per row, where an alignment of 4
  // would make GL step 12.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, record.atlasX, record.atlasY, record.width, record.rows, GL_RG,
                  GL_UNSIGNED_BYTE, m_staging.data());
  m_texture->Unbind();
  if (alignment != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
