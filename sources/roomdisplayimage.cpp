#include "roomdisplayimage.h"

#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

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

Raster ReadRoomDisplayPng(const std::string& file) {
  DataProvider reader = OpenPNGs({file});
  const glm::ivec3 size = reader.Valid() ? reader.GetSize() : glm::ivec3(0);
  if (size.x <= 0 || size.y <= 0) {
    LOG_WARNING("The picture %s cannot be read", file.c_str());
    return Raster();
  }
  return LetterboxToThreeByTwo(reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0).MirrorY());
}

Raster ReadRoomDisplayResource(const std::string& resourceName) {
  using NQ::FileSystem;
  FileSystem::Copy(resourceName, NQ::Location::Resources, resourceName, NQ::Location::Temp);
  return ReadRoomDisplayPng(FileSystem::GetAbsolutePath(resourceName, NQ::Location::Temp).string());
}
