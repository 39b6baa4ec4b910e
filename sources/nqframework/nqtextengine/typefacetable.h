#pragma once
// TypefaceTable: the FreeType faces of every typeface in four styles
// (0 regular, 1 bold, 2 italic, 3 bold italic) and the lookup that finds,
// for a character, the face that has it, falling back to the typeface's
// other styles and then to the other typefaces. A face slot names a face as
// typeface entry * 4 + style.
//
// Faces are read whole through the engine file system (the data archive,
// then the working folder, then the local application data) and opened as
// memory faces; the table keeps their bytes alive with them.
//
// Thread: render thread. The faces belong to the FreeType library handed to
// LoadTypefaces: Clear the table before that library is released.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqtextengine/typefacefiles.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

class TypefaceTable {
 public:
  static constexpr int kStyleCount = 4;

  TypefaceTable() = default;
  ~TypefaceTable();
  TypefaceTable(const TypefaceTable&) = delete;
  TypefaceTable& operator=(const TypefaceTable&) = delete;

  // Releases the faces held and opens the styles of each description with
  // a non-empty path, in order. A file that cannot be read or opened is
  // logged and leaves its style empty.
  void LoadTypefaces(FT_LibraryRec_* library, const std::vector<TypefaceFiles>& typefaces);
  // Releases every face.
  void Clear();

  // The face of the slot's style; when that style is not loaded, the
  // entry's first loaded style; null when the entry has none or the slot is
  // outside the table.
  FT_FaceRec_* GetFace(int faceSlot) const;
  // The face slot of the face that has `code`, trying the current entry's
  // face for the style first, then every entry in order. Writes the glyph
  // index; when no face has the character answers 0 and leaves it alone.
  int FindGlyph(uint32_t code, bool bold, bool italic, uint32_t& glyphIndex) const;
  size_t GetCount() const { return m_entries.size(); }

 private:
  struct Entry {
    FT_FaceRec_* faces[kStyleCount] = {};
    std::string bytes[kStyleCount];
  };

  static FT_FaceRec_* OpenFace(FT_LibraryRec_* library, const std::string& path, int faceIndex,
                               std::string& bytes);
  // The slot the entry answers for `style`: that style when loaded, else
  // its first loaded style, else the entry's first slot.
  int SlotFor(int entry, int style) const;

  std::vector<std::unique_ptr<Entry>> m_entries;
  int m_current = 0;
};
