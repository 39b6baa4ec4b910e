#pragma once
// SupplementalFilePreview: one placed image per file of the active
// supplemental folder: the picture itself, or a saved card's thumbnail;
// videos get none (their place in the list still counts). Tapping an image
// shows that file as the slide on the room's TV and highlights it;
// ShowNext and ShowPrevious step through the files and "none" after the
// last. The Core makes it, sets itself, runs Init and keeps it as the
// current preview.
//
// A file that cannot be decoded gets no image, with a warning.
//
// Thread and ownership: as Preview.
#include <string>

#include "presentations/preview.h"

class Raster;

class SupplementalFilePreview : public Preview {
 public:
  SupplementalFilePreview() = default;
  ~SupplementalFilePreview() override;

  void ShowNext() override;
  void ShowPrevious() override;
  // Reuses the textures while the number of files stays the same.
  void Reload() override;
  void Init() override;

 private:
  // The picture a file shows; an empty raster for none.
  Raster ReadPicture(const std::string& absolute) const;
  RenderImagePtr MakeImage(size_t index, const std::string& name);
  // The slide index shown on the TV.
  int CurrentSlide() const;
  // Shows position `index` of the files and "none" on the TV and
  // highlights that file's image alone (none for "none").
  void Select(int index, bool forward);
};
