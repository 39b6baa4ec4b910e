#pragma once
// SlidePreview: one placed image per narration of the current
// presentation, its recorded thumbnail (16 by 9) or the default project
// picture (square) when it has none. Tapping an image restarts the
// presentation at that narration. The podium makes it and shows it in its
// viewer mode.
//
// Thread and ownership: as Preview.
#include "presentations/preview.h"

class SlidePreview : public Preview {
 public:
  static constexpr const char* kDefaultTexture = "defaultProjectThumbnail.pvr";

  SlidePreview() = default;
  ~SlidePreview() override;

  void Reload() override;

 private:
  RenderImagePtr MakeImage(size_t index, const std::string& title);
};
