#include "roomdisplayimage.h"

LetterboxPlacement LetterboxThreeByTwo(int width, int height) {
  LetterboxPlacement placement;
  if (static_cast<float>(width) / static_cast<float>(height) >= 1.5f) {
    placement.canvas = glm::ivec2(width, static_cast<int>(width * 0.6666667f));
  } else {
    placement.canvas = glm::ivec2(static_cast<int>(height * 1.5f), height);
  }
  placement.offset = glm::ivec2((placement.canvas.x - width) / 2,
                                static_cast<int>((placement.canvas.y - height) * 0.5f));
  return placement;
}

Raster LetterboxToThreeByTwo(const Raster& image) {
  const glm::ivec3 size = image.GetSize();
  if (size.x <= 0 || size.y <= 0) return Raster();
  const LetterboxPlacement placement = LetterboxThreeByTwo(size.x, size.y);
  Raster canvas = Raster::ConstructEmpty(image.GetDataType(), glm::ivec3(placement.canvas, 1));
  canvas.Place(image, glm::ivec3(placement.offset, 0));
  return canvas;
}
