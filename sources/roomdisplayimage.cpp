#include "roomdisplayimage.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

// The resource's bytes; false when it cannot be read.
bool ReadResource(const std::string& name, std::string& bytes) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(name, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) return false;
  bytes.assign(file.GetSize(), '\0');
  size_t count = 0;
  if (!bytes.empty() && !file.Read(bytes.data(), bytes.size(), &count)) return false;
  bytes.resize(count);
  return !bytes.empty();
}

// `bytes` in a new file of this process's own in the system's temporary
// folder, its name ending in "-" and `name`; "" when it cannot be made
// whole, the system's error number then in `error`.
std::string WritePrivateCopy(const std::string& bytes, const std::string& name, int& error) {
  const std::string folder = NQ::FileSystem::GetSystemPath(NQ::Location::Temp).string();
  std::string path = folder + "/velquor-display-XXXXXX-" + name;
  const int descriptor = mkstemps(path.data(), static_cast<int>(name.size()) + 1);
  if (descriptor < 0) {
    error = errno;
    return "";
  }
  size_t written = 0;
  error = 0;
  while (written < bytes.size() && error == 0) {
    const ssize_t step = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (step > 0) written += static_cast<size_t>(step);
    if (step <= 0) error = step < 0 ? errno : EIO;
  }
  if (close(descriptor) != 0 && error == 0) error = errno;
  if (error == 0) return path;
  std::remove(path.c_str());
  return "";
}

}  // namespace

// Through a copy of this process's own: one shared name in the temporary
// folder was cut by another engine while this one read it, or could not be
// replaced at all, and the TV stayed black.
Raster ReadRoomDisplayResource(const std::string& resourceName) {
  std::string bytes;
  if (!ReadResource(resourceName, bytes)) {
    LOG_WARNING("The picture %s cannot be read from the engine's resources", resourceName.c_str());
    return Raster();
  }
  int error = 0;
  const std::string copy = WritePrivateCopy(bytes, resourceName, error);
  if (copy.empty()) {
    LOG_WARNING("The picture %s cannot be read: its temporary copy could not be written: %s", resourceName.c_str(),
                std::strerror(error));
    return Raster();
  }
  Raster picture = ReadRoomDisplayPng(copy);
  std::remove(copy.c_str());
  return picture;
}
