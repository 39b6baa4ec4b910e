#pragma once
// GlyphAtlas: rasterises glyphs on demand with FreeType, optionally with a
// stroked outline, into one 1024 x 1024 two-channel texture, and keeps the
// record of each glyph's metrics and cell. Channel R holds the outline
// coverage (the glyph coverage without an outline), channel G the glyph
// coverage.
//
// Glyphs are cached by face slot, style, glyph index and the full dots per
// inch, so glyphs of different DPIs never share a record. When the atlas is
// full it is emptied: the texture is cleared, every cached record dropped
// and the generation counted up, so holders of older records (the text
// pipeline's layouts) know theirs point at cells that are gone. The same
// happens when the texture belongs to an earlier GL context (FollowContext):
// its cells went with that context.
//
// Thread: render thread with the GL context current, for construction,
// GetGlyph and destruction.
#include <compare>
#include <cstdint>
#include <map>
#include <vector>

#include <glm/vec2.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqtextengine/glyph.h"
#include "nqframework/nqtextengine/glyphpacker.h"

struct FT_LibraryRec_;
struct FT_StrokerRec_;
class FontStyleList;
class TypefaceTable;

class GlyphAtlas {
 public:
  static constexpr int kSize = GlyphPacker::kSize;
  // The largest cell side a Glyph record can describe.
  static constexpr int kMaxCell = 255;

  // Creates the stroker and the texture (cleared to zero); DPI 72 x 72.
  explicit GlyphAtlas(FT_LibraryRec_* library);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The DPI later glyphs are rasterised at; cached glyphs stay cached.
  void SetDPI(int x, int y);
  // Empties the atlas into a new texture when the texture was made in an
  // earlier GL context; call before laying text out.
  void FollowContext();
  glm::ivec2 GetSize() const { return {kSize, kSize}; }
  const NQ::TexturePtr& GetTexture() const { return m_texture; }
  // Counts the times the atlas was emptied.
  uint32_t GetGeneration() const { return m_generation; }
  size_t GetCachedCount() const { return m_cache.size(); }

  // The record of the glyph, rasterised and placed on first request. The
  // pointer stays valid until the atlas is next emptied. A glyph that fails
  // to load is cached as a zero record (no advance, empty cell at (0, 0));
  // one whose cell would exceed kMaxCell pixels a side keeps its metrics
  // with an empty cell and is logged.
  const Glyph* GetGlyph(const FontStyleList& styles, const TypefaceTable& typefaces, uint32_t glyphIndex,
                        int faceSlot, int styleIndex);

 private:
  struct Key {
    int32_t faceSlot;
    int32_t styleIndex;
    uint32_t glyphIndex;
    int32_t dpiX;
    int32_t dpiY;
    auto operator<=>(const Key&) const = default;
  };
  struct Bitmap;

  Glyph Rasterise(const FontStyleList& styles, const TypefaceTable& typefaces, uint32_t glyphIndex,
                  int faceSlot, int styleIndex);
  // Fills the cell of `record` in the staging buffer, places and uploads it.
  void PlaceGlyph(Glyph& record, const Bitmap& glyph, const Bitmap* stroked, int shadow);
  void Upload(const Glyph& record);
  // Clears the texture and the cache and counts a generation.
  void Empty();
  void ClearTexture();
  // Nearest filtering, clamped to the edges.
  void SetSampling();

  FT_StrokerRec_* m_stroker = nullptr;
  NQ::TexturePtr m_texture;
  std::map<Key, Glyph> m_cache;
  GlyphPacker m_packer;
  std::vector<uint8_t> m_staging;
  int32_t m_dpiX = 72;
  int32_t m_dpiY = 72;
  uint32_t m_generation = 0;
};
