/*
 * Opens font files as FreeType memory faces and finds the face that has a character. LoadTypefaces
 * makes one entry per description; GetFace splits a slot into entry and style, and SlotFor
 * replaces a style that is not loaded. An entry owns its faces together with the bytes they read
 * from, so Clear or another load ends every face pointer handed out before.
 */
#include "nqframework/nqtextengine/typefacetable.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// The pixel size a face starts with; the atlas sets the real size per glyph.
constexpr FT_UInt kInitialPixelSize = 16;

}  // namespace

TypefaceTable::~TypefaceTable() { Clear(); }

void TypefaceTable::Clear() {
  for (const std::unique_ptr<Entry>& entry : m_entries) {
    // A memory face reads from its entry's bytes until it is closed, so the faces go before the
    // entries.
    for (FT_Face face : entry->faces) {
      if (face != nullptr) FT_Done_Face(face);
    }
  }
  m_entries.clear();
  m_current = 0;
}

FT_Face TypefaceTable::OpenFace(FT_Library library, const std::string& path, int faceIndex,
                                std::string& bytes) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFileAuto(path);
  if (!file.Valid()) {
    LOG_ERROR("Missing font file: %s", path.c_str());
    return nullptr;
  }
  bytes = ReadFileToString(file);
  FT_Face face = nullptr;
  // FreeType does not copy this buffer: the bytes must stay unchanged and in place while the face
  // is open. The entry lives on the heap, so growing m_entries does not move them.
  const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                            static_cast<FT_Long>(bytes.size()), faceIndex, &face);
  if (error != 0) {
    LOG_ERROR("Font file %s could not be opened (FreeType error %d)", path.c_str(), error);
    bytes.clear();
    return nullptr;
  }
  FT_Set_Pixel_Sizes(face, 0, kInitialPixelSize);
  return face;
}

void TypefaceTable::LoadTypefaces(FT_Library library, const std::vector<TypefaceFiles>& typefaces) {
  Clear();
  for (const TypefaceFiles& files : typefaces) {
    auto entry = std::make_unique<Entry>();
    // The order here fixes the style numbers, which FindGlyph computes as 1 for bold plus 2 for
    // italic.
    const std::string* paths[kStyleCount] = {&files.plain, &files.bold, &files.italic, &files.boldItalic};
    for (int style = 0; style < kStyleCount; ++style) {
      if (paths[style]->empty()) continue;
      entry->faces[style] = OpenFace(library, *paths[style], files.reserved, entry->bytes[style]);
    }
    // Added even when no face could be opened, so that entry numbers match positions in the list.
    m_entries.push_back(std::move(entry));
  }
}

int TypefaceTable::SlotFor(int entry, int style) const {
  const Entry& faces = *m_entries[entry];
  if (faces.faces[style] != nullptr) return entry * kStyleCount + style;
  // With only regular and italic loaded in entry 2, style 3 (slot 11) answers slot 8.
  for (int other = 0; other < kStyleCount; ++other) {
    if (faces.faces[other] != nullptr) return entry * kStyleCount + other;
  }
  return entry * kStyleCount;
}

FT_Face TypefaceTable::GetFace(int faceSlot) const {
  const int entry = faceSlot / kStyleCount;
  // -1 / 4 is 0, so the sign has to be tested on the slot and not on the entry.
  if (faceSlot < 0 || static_cast<size_t>(entry) >= m_entries.size()) return nullptr;
  return m_entries[entry]->faces[SlotFor(entry, faceSlot % kStyleCount) % kStyleCount];
}

int TypefaceTable::FindGlyph(uint32_t code, bool bold, bool italic, uint32_t& glyphIndex) const {
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  int entry = m_current;
  const FT_Face first = GetFace(entry * kStyleCount + style);
  FT_UInt index = first != nullptr ? FT_Get_Char_Index(first, code) : 0;
  for (size_t other = 0; index == 0 && other < m_entries.size(); ++other) {
    const FT_Face face = GetFace(static_cast<int>(other) * kStyleCount + style);
    // An entry offers one face per lookup: a loaded bold face without the character leads on to
    // the next entry, not to the regular face beside it.
    if (face == nullptr || face == first) continue;
    index = FT_Get_Char_Index(face, code);
    if (index != 0) entry = static_cast<int>(other);
  }
  if (index == 0) return 0;
  glyphIndex = index;
  return SlotFor(entry, style);
}
