/*
 * Lets zip tests run without touching the disk: an archive is written into a growing memory file
 * and handed back as a string, which can be wrapped in a handle again for reading.
 */
#include "nqframework/nqfilesystem/ziptestsupport.h"

#include <random>

#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

namespace ziptest {

NQ::FileHandle HandleOver(const std::string& bytes, const std::string& path) {
  return NQ::FileHandle(new NQ::MemoryFile(bytes.data(), bytes.size()), path);
}

std::string Bytes(const NQ::FileHandle& handle) {
  return std::string(handle.GetPointerConst(), handle.GetSize());
}

std::string BuildArchive(const std::function<void(NQ::ZipWriter&)>& fill, const char* password,
                         bool* closed) {
  NQ::FileHandle out(new NQ::MemoryFileAppenable(), "archive.zip");
  NQ::ZipWriter writer(out, password);
  fill(writer);
  // Close comes before the bytes are read, so what it appends is included; the bytes are returned
  // even when it reports failure.
  const bool result = writer.Close();
  if (closed) *closed = result;
  return Bytes(out);
}

std::string SampleData(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i)
    data[i] = (i / 64) % 2 ? static_cast<char>(random()) : static_cast<char>(i / 4096);
  return data;
}

}  // namespace ziptest
