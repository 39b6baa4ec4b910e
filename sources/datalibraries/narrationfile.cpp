/*
 * Supplies the memory files that records embed: the constructors start each one empty, and
 * MemoryCopyOf fills one from another file.
 */
#include "datalibraries/narrationfile.h"

#include <stdexcept>
#include <vector>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

NQ::FileHandle NewEmbeddedFile() { return NQ::FileHandle(new NQ::MemoryFileAppenable()); }

NQ::FileHandle MemoryCopyOf(const NQ::FileHandle& file) {
  NQ::FileHandle copy = NewEmbeddedFile();
  const size_t size = file.GetSize();
  if (size == 0) return copy;
  std::vector<char> bytes(size);
  const size_t position = file.Tell();
  file.Seek(0);
  const bool whole = file.Read(bytes.data(), size);
  // Restored before the result is tested, so a failed read also leaves the source's position
  // alone.
  file.Seek(position);
  if (!whole || !copy.Write(bytes.data(), size)) {
    throw std::runtime_error("Cannot copy the embedded file " + file.GetPath().string());
  }
  // Rewound, so that the next reader starts at the first byte.
  copy.Seek(0);
  return copy;
}

NarrationFile::NarrationData::NarrationData() : recording(NewEmbeddedFile()) {}

NarrationFile::NarrationFile() : preview(NewEmbeddedFile()), audioTrack(NewEmbeddedFile()) {}
