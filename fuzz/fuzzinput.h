#pragma once
// Shared by the fuzz targets (fuzz/targets/*.cpp): the input written to a
// file of the process's own for readers that take paths, and a quiet engine
// (no log lines, no message boxes) so that runs are fast and unattended.
// The same targets are replayed by the normal tests (tests/fuzz/).
#include <unistd.h>

#include <cstdarg>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "foundation/voxels/readers/dataprovider.h"
#include "nqframework/nqbase/messagebox.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"

namespace velquor_fuzz {

inline void DropLogLine(const char*, va_list) {}
inline int AnswerNothing(const char*, const char*, int, const char*, const char*, const char*) {
  return 0;
}

// Silences the log and the message boxes (a replaying test restores its own
// sinks when its captures end).
inline void Quiet() {
  LoggingFunc = &DropLogLine;
  SetMessageBoxHandler(&AnswerNothing);
}

// The run's own folder, "<temp>/velquor-fuzz-<pid>", made when missing.
inline boost::filesystem::path InputFolder() {
  const boost::filesystem::path folder =
      boost::filesystem::temp_directory_path() / ("velquor-fuzz-" + std::to_string(::getpid()));
  NQ::Storage::Current().CreateFolders(folder);
  return folder;
}

// Writes the input to "<InputFolder>/input<extension>" and returns its
// path; an empty path when it cannot be written.
inline boost::filesystem::path WriteInput(const uint8_t* data, size_t size, const char* extension) {
  NQ::Storage& storage = NQ::Storage::Current();
  const boost::filesystem::path path = InputFolder() / (std::string("input") + extension);
  const std::unique_ptr<NQ::StorageFile> file = storage.Open(path, NQ::Storage::OpenMode::kTruncate);
  if (!file || (size > 0 && !file->WriteAt(0, data, size))) return {};
  return path;
}

// Reads the first plane of an opened volume, as a conversion would.
inline void ReadFirstPlane(DataProvider provider) {
  const glm::ivec3 volume = provider.GetSize();
  if (volume.x > 0) provider.ReadBlock(glm::ivec3(0), glm::ivec3(volume.x, volume.y, 1), 0);
}

// Reads the first plane of the first frame and the last plane of the last
// frame when a plane is small enough to read quickly (2^22 voxels); an
// opener's empty provider (the file was refused) reads nothing.
inline void ReadSmallPlanes(DataProvider provider) {
  if (!provider.Valid()) return;
  const glm::ivec3 volume = provider.GetSize();
  const uint64_t planeVoxels = uint64_t(std::max(volume.x, 0)) * uint64_t(std::max(volume.y, 0));
  if (volume.z <= 0 || planeVoxels == 0 || planeVoxels > (uint64_t(1) << 22)) return;
  const glm::ivec3 plane(volume.x, volume.y, 1);
  provider.ReadBlock(glm::ivec3(0), plane, 0);
  provider.ReadBlock(glm::ivec3(0, 0, volume.z - 1), plane, provider.GetFrameCount() - 1);
}

}  // namespace velquor_fuzz
